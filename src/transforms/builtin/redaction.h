#pragma once
// Redaction of health-record and identity data with fixed patterns, run locally.
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "transforms/model.h"

namespace varnel::transforms::builtin {

std::unique_ptr<TransformHandler> make_phi_redactor(TransformInfo info);
std::unique_ptr<TransformHandler> make_pii_redactor(TransformInfo info);

namespace detail {

struct RedactionRule {
    std::string_view pattern;
    std::string_view marker;  // holds no "$", so the replacement is literal
};

// The two lists, in their order of application.
std::span<const RedactionRule> phi_rules();
std::span<const RedactionRule> pii_rules();

// The rules applied one after another, the text taken in pieces of at least
// `min_piece` bytes that each pass through every rule in turn.
Result<std::string> redact(std::string_view text, std::span<const RedactionRule> rules, std::size_t min_piece);

}  // namespace detail

}  // namespace varnel::transforms::builtin

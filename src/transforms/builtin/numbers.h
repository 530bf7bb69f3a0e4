#pragma once
// Number normalisation: every number of a text rewritten in US notation.
#include <memory>
#include <string>
#include <string_view>

#include "transforms/model.h"

namespace varnel::transforms::builtin {

std::unique_ptr<TransformHandler> make_normalize_numbers(TransformInfo info);

// One line with every number token replaced by its US form.
std::string normalize_numbers_in_line(std::string_view line);
// The US form of a canonical number (digits and periods, optionally a leading minus sign).
std::string normalize_number_token(std::string_view canonical);

}  // namespace varnel::transforms::builtin

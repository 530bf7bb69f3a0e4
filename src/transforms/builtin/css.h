#pragma once
// CSS declarations to Tailwind utility classes.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "transforms/model.h"

namespace varnel::transforms::builtin {

// A converter from a declaration's value to a class; none when it has no class for it.
struct CssConverter {
    std::string_view name;
    std::optional<std::string> (*convert)(std::string_view value);
};

using CssPropertyMap = std::unordered_map<std::string, CssConverter>;

// The 23 properties the transform knows.
CssPropertyMap css_property_map();

std::unique_ptr<TransformHandler> make_css_to_tailwind(TransformInfo info);

// Exposed for tests: the spacing step of a length ("8px" gives "2").
std::string tw_spacing_value(std::string_view value);
// The number syntax of lengths, read in single precision: sign, digits, fraction,
// exponent, or inf/infinity/nan in any case; none for anything else.
std::optional<float> parse_css_number(std::string_view text);
// Truncation toward zero that saturates at the ends of the range; NaN gives 0.
std::int32_t saturating_trunc(float value);

}  // namespace varnel::transforms::builtin

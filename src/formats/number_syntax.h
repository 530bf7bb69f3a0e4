#pragma once
// The decimal floating-point syntax the data conversions accept: an optional "+" or
// "-", then digits with at most one decimal point and at least one digit ("12",
// "1.", ".5"), optionally an exponent ("e"/"E", optional sign, digits); or one of
// "inf", "infinity", "nan" in any letter case. Nothing else: no white space, no hex,
// no "nan(...)". Stricter than strtod and from_chars, which accept other forms.
#include <optional>
#include <string_view>

namespace varnel::formats {

bool is_decimal_float(std::string_view text);

// The value of a text that `is_decimal_float` accepts (overflow gives an infinity).
std::optional<double> parse_decimal_float(std::string_view text);

}  // namespace varnel::formats

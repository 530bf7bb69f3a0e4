#pragma once
// The text of a finite 64-bit float in the data conversions' output: the shortest
// digits that read back as the same value, always marked as a float ("100.0",
// "2.5"), in fixed notation from 1e-5 up to below 1e16 and with an exponent outside
// that window, written without "+" or leading zeros ("1e21", "1.5e-7").
#include <string>

namespace varnel::formats {

// `value` must be finite.
std::string format_float(double value);
void append_float(std::string& out, double value);

}  // namespace varnel::formats

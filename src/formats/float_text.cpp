/*
 * Lets the library find the shortest digits and the exponent, then lays them out by hand. The sign
 * goes out first, the digits lose their point, and the place of that point picks between three
 * fixed layouts and the exponent form.
 */
#include "formats/float_text.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace varnel::formats {

void append_float(std::string& out, double value) {
    // Shortest round-trip digits in scientific form, such as "-1.2345e+21" or "5e-07".
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    (void)ec;
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    if (text.front() == '-') {
        out.push_back('-');
        text.remove_prefix(1);
    }
    std::size_t e = text.find('e');
    std::string digits;
    digits.reserve(e);
    for (char c : text.substr(0, e)) {
        if (c != '.') digits.push_back(c);
    }
    int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    const int n = static_cast<int>(digits.size());
    // 1234.5 arrives as "1.2345e+03": digits "12345", exponent 3, point 4, so the decimal point
    // goes after the fourth digit.
    const int point = exponent + 1;  // digits before the decimal point

    if (point > -5 && point <= 16) {
        // With digits "12" and point -3, three zeros follow "0." and the result is "0.00012".
        if (point <= 0) {
            out.append("0.");
            out.append(static_cast<std::size_t>(-point), '0');
            out.append(digits);
        } else if (point >= n) {
            // Zero comes here too: digits "0" and point 1 give "0.0".
            out.append(digits);
            out.append(static_cast<std::size_t>(point - n), '0');
            out.append(".0");
        } else {
            out.append(digits, 0, static_cast<std::size_t>(point));
            out.push_back('.');
            out.append(digits, static_cast<std::size_t>(point));
        }
        return;
    }
    out.push_back(digits[0]);
    // A single digit takes no decimal point, as in "1e21".
    if (n > 1) {
        out.push_back('.');
        out.append(digits, 1);
    }
    out.push_back('e');
    if (exponent < 0) out.push_back('-');
    out.append(std::to_string(std::abs(exponent)));
}

std::string format_float(double value) {
    std::string out;
    append_float(out, value);
    return out;
}

}  // namespace varnel::formats

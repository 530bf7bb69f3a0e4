/*
 * Checks the whole text against a hand-written grammar first and only then has from_chars compute
 * the value, so the accepted forms are those of `is_decimal_float` and not those of the library. A
 * text that fails the check gives no value; one that passes always gives one.
 */
#include "base/lines.h"
#include "formats/number_syntax.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace varnel::formats {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool is_decimal_float(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::string_view rest = text.substr(i);
    if (base::lines::equals_ignoring_ascii_case(rest, "inf") || base::lines::equals_ignoring_ascii_case(rest, "infinity") ||
        base::lines::equals_ignoring_ascii_case(rest, "nan")) {
        return true;
    }
    std::size_t digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (is_digit(text[i])) {
            ++digits;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // Digits are counted on both sides of the point together, so "1." and ".5" pass while "." and
    // "+" do not.
    if (digits == 0) return false;
    if (i == text.size()) return true;
    if (text[i] != 'e' && text[i] != 'E') return false;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) ++exponent_digits;
    // Refuses an exponent without digits, as in "1e", and anything left over, as in "1e5x".
    return exponent_digits > 0 && i == text.size();
}

std::optional<double> parse_decimal_float(std::string_view text) {
    if (!is_decimal_float(text)) return std::nullopt;
    bool negative = !text.empty() && text[0] == '-';
    std::string_view body = text;
    // from_chars refuses a leading plus, so either sign is taken off here and put back at the end;
    // "-0" thus gives negative zero.
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
    if (base::lines::equals_ignoring_ascii_case(body, "inf") || base::lines::equals_ignoring_ascii_case(body, "infinity")) {
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    // The sign of a NaN is dropped.
    if (base::lines::equals_ignoring_ascii_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
    double value = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Overflow is an infinity; underflow is zero (from_chars leaves the value untouched).
        bool huge = false;
        auto e = body.find_first_of("eE");
        if (e != std::string_view::npos) huge = body[e + 1] != '-';
        else huge = true;
        value = huge ? std::numeric_limits<double>::infinity() : 0.0;
    }
    (void)end;
    return negative ? -value : value;
}

}  // namespace varnel::formats

#pragma once
// The text conventions of the builtin transforms: white space is the Unicode
// White_Space set; lines split at "\n" with a "\r" before it going with it, and a
// final "\n" does not start an empty line.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::base::lines {

std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// Lines without their terminators ("\n" or "\r\n"). A lone "\r" at a line's end stays.
std::vector<std::string_view> split_lines(std::string_view text);

// The lines `split_lines` gives, one at a time and without a list of them (a
// text of short lines would need many times its size for the list).
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}
    // The next line; none after the last.
    std::optional<std::string_view> next();

private:
    std::string_view text_;
    std::size_t start_ = 0;
};

std::string join(const std::vector<std::string>& parts, std::string_view separator);
std::string join(const std::vector<std::string_view>& parts, std::string_view separator);

// Splits at every occurrence of `separator` (which must not be empty).
std::vector<std::string_view> split(std::string_view text, std::string_view separator);

// Splits at runs of Unicode white space, dropping empty pieces.
std::vector<std::string_view> split_whitespace(std::string_view text);

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);
// A..Z become a..z; every other byte stays.
std::string lower_ascii(std::string_view text);
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

}  // namespace varnel::base::lines

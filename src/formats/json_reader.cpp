/*
 * Parses JSON by recursive descent into a tree of SourceValue nodes, each carrying the line and
 * column where it starts. `document` checks the encoding of the whole text, then `parse_value`
 * picks a method by the first character, and the container methods call back into it one level
 * deeper. They share one cursor, `pos_`, and one Locator that turns offsets into positions. The
 * first fault comes back as the error of a std::expected and is handed up unchanged, so no partial
 * tree gets out.
 */
#include "formats/json_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/utf8.h"

namespace varnel::formats {

namespace {

// Turns byte offsets into line and column. Offsets are asked for in rising order
// while parsing, so the scan moves forward only and the total cost stays linear.
class Locator {
public:
    explicit Locator(std::string_view text) : text_(text) {}

    TextPosition at(std::size_t offset) {
        // The scan cannot go back, so an offset smaller than the last one starts over from the
        // beginning: the answer stays right in any order, only the cost grows.
        if (offset < offset_) rewind();
        for (; offset_ < offset && offset_ < text_.size(); ++offset_) {
            unsigned char c = static_cast<unsigned char>(text_[offset_]);
            if (c == '\n') {
                ++line_;
                column_ = 1;
            } else if ((c & 0xC0) != 0x80) {
                ++column_;
            }
        }
        return {line_, column_};
    }

private:
    void rewind() {
        offset_ = 0;
        line_ = 1;
        column_ = 1;
    }
    std::string_view text_;
    std::size_t offset_ = 0;
    std::size_t line_ = 1;
    std::size_t column_ = 1;
};

using Parsed = std::expected<SourceValue, ReadError>;

class Parser {
public:
    Parser(std::string_view text, JsonReadOptions options) : text_(text), options_(options), locator_(text) {}

    Parsed document() {
        // This must come before the UTF-8 check, which the mark passes as a valid character; it
        // would then be reported as an unexpected character.
        if (text_.starts_with("\xEF\xBB\xBF")) return fail(0, "byte-order mark before the JSON value");
        // Checked once for the whole text, so that `parse_string` can copy raw bytes and
        // `unexpected_here` can decode the character at `pos_` without checks of their own.
        if (auto bad = base::utf8::first_invalid(text_)) return fail(*bad, "invalid UTF-8");
        skip_space();
        if (pos_ == text_.size()) return fail(pos_, "empty text, expected a JSON value");
        auto value = parse_value(1);
        if (!value) return value;
        skip_space();
        if (pos_ != text_.size()) return fail(pos_, "trailing characters after the JSON value");
        return value;
    }

private:
    Parsed fail(std::size_t offset, std::string message) {
        return std::unexpected(ReadError{std::move(message), locator_.at(offset), {}});
    }

    Parsed unexpected_here(std::string_view expected) {
        if (pos_ >= text_.size()) return fail(pos_, fmt::format("unexpected end of text, expected {}", expected));
        std::size_t next = pos_;
        char32_t cp = base::utf8::decode_next(text_, next);
        // A control character is shown by its number, which keeps the message on one line; others
        // are quoted whole, since `next` now lies past all bytes of the character.
        std::string shown = cp < 0x20 ? fmt::format("U+{:04X}", static_cast<unsigned>(cp))
                                      : "'" + std::string(text_.substr(pos_, next - pos_)) + "'";
        return fail(pos_, fmt::format("unexpected character {}, expected {}", shown, expected));
    }

    void skip_space() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            ++pos_;
        }
    }

    bool eat(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // `pos_` must be at the value's first character. `depth` is the level a container starting
    // here would have; scalars ignore it.
    Parsed parse_value(std::size_t depth) {
        if (pos_ >= text_.size()) return unexpected_here("a value");
        switch (text_[pos_]) {
            case '{': return parse_object(depth);
            case '[': return parse_array(depth);
            case '"': {
                TextPosition at = locator_.at(pos_);
                auto text = parse_string();
                if (!text) return std::unexpected(text.error());
                return SourceValue::string(std::move(*text), at);
            }
            case 't': return parse_literal("true", SourceValue::boolean(true, locator_.at(pos_)));
            case 'f': return parse_literal("false", SourceValue::boolean(false, locator_.at(pos_)));
            case 'n': return parse_literal("null", SourceValue::null(locator_.at(pos_)));
            default:
                if (text_[pos_] == '-' || (text_[pos_] >= '0' && text_[pos_] <= '9')) return parse_number();
                return unexpected_here("a value");
        }
    }

    // Stops at the first letter that differs: "trae" is reported at its third character. What
    // follows the word is left to the caller, so "truex" passes here and the x is refused as a
    // trailing character or a missing comma.
    Parsed parse_literal(std::string_view word, SourceValue value) {
        for (char c : word) {
            if (!eat(c)) return unexpected_here(fmt::format("the literal {}", word));
        }
        return value;
    }

    Parsed open_container(std::size_t depth) {
        // The limit itself is refused: with `max_depth` 3, "[[1]]" uses levels 1 and 2 and passes,
        // while the third bracket of "[[[1]]]" fails. Testing before the bracket is consumed
        // bounds the recursion and puts the fault on the bracket.
        if (depth >= options_.max_depth) {
            return fail(pos_, fmt::format("nesting of {} levels or more", options_.max_depth));
        }
        return {};
    }

    Parsed parse_array(std::size_t depth) {
        if (auto deep = open_container(depth); !deep) return deep;
        TextPosition at = locator_.at(pos_);
        ++pos_;
        std::vector<SourceValue> elements;
        skip_space();
        // The empty array is settled before the loop, so that inside it a value is required after
        // each comma: "[1,]" fails in `parse_value` at the bracket.
        if (!eat(']')) {
            while (true) {
                skip_space();
                auto element = parse_value(depth + 1);
                if (!element) return element;
                elements.push_back(std::move(*element));
                skip_space();
                if (eat(',')) continue;
                if (pos_ < text_.size() && text_[pos_] == ']') {
                    ++pos_;
                    break;
                }
                return unexpected_here("',' or ']'");
            }
        }
        // Both ways out of the list have just consumed the bracket, so `pos_ - 1` is its offset: a
        // text "[]" starts at column 1 and ends at column 2.
        return SourceValue::array(std::move(elements), at, locator_.at(pos_ - 1));
    }

    Parsed parse_object(std::size_t depth) {
        if (auto deep = open_container(depth); !deep) return deep;
        TextPosition at = locator_.at(pos_);
        ++pos_;
        std::vector<SourceValue::Member> members;
        skip_space();
        if (!eat('}')) {
            while (true) {
                skip_space();
                if (pos_ >= text_.size() || text_[pos_] != '"') return unexpected_here("a string key");
                TextPosition key_at = locator_.at(pos_);
                auto key = parse_string();
                if (!key) return std::unexpected(key.error());
                skip_space();
                if (!eat(':')) return unexpected_here("':'");
                skip_space();
                auto value = parse_value(depth + 1);
                if (!value) return value;
                // Repeated keys are kept, in text order; `read_record` is what refuses them, and
                // only for the fields it is given.
                members.push_back({std::move(*key), key_at, std::move(*value)});
                skip_space();
                if (eat(',')) continue;
                if (pos_ < text_.size() && text_[pos_] == '}') {
                    ++pos_;
                    break;
                }
                return unexpected_here("',' or '}'");
            }
        }
        return SourceValue::object(std::move(members), at, locator_.at(pos_ - 1));
    }

    std::expected<std::string, ReadError> string_fail(std::size_t offset, std::string message) {
        return std::unexpected(ReadError{std::move(message), locator_.at(offset), {}});
    }

    std::optional<unsigned> hex4(std::size_t at) const {
        if (at + 4 > text_.size()) return std::nullopt;
        unsigned value = 0;
        auto [end, ec] = std::from_chars(text_.data() + at, text_.data() + at + 4, value, 16);
        // from_chars stops at the first character that is not a hex digit, so success alone is not
        // enough: "12G4" would give 0x12 after two characters.
        if (ec != std::errc() || end != text_.data() + at + 4) return std::nullopt;
        return value;
    }

    // At the opening quote; leaves `pos_` after the closing one.
    std::expected<std::string, ReadError> parse_string() {
        ++pos_;
        std::string out;
        while (true) {
            std::size_t run = pos_;
            // The cast matters where char is signed: a byte of a multi-byte character, such as
            // 0xC3, would be negative and pass for a control character.
            while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '\\' &&
                   static_cast<unsigned char>(text_[pos_]) >= 0x20) {
                ++pos_;
            }
            out.append(text_.substr(run, pos_ - run));
            if (pos_ >= text_.size()) return string_fail(pos_, "unexpected end of text inside a string");
            char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (c != '\\') {
                return string_fail(pos_, fmt::format("control character U+{:04X} inside a string",
                                                     static_cast<unsigned>(static_cast<unsigned char>(c))));
            }
            std::size_t escape_at = pos_;
            ++pos_;
            if (pos_ >= text_.size()) return string_fail(pos_, "unexpected end of text inside a string");
            switch (text_[pos_++]) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    auto cp = unicode_escape(escape_at);
                    if (!cp) return std::unexpected(cp.error());
                    base::utf8::append(out, *cp);
                    break;
                }
                default: return string_fail(escape_at, "invalid escape sequence");
            }
        }
    }

    // After "\u"; reads one escape or a surrogate pair.
    std::expected<char32_t, ReadError> unicode_escape(std::size_t escape_at) {
        auto high = hex4(pos_);
        if (!high) return std::unexpected(ReadError{"invalid \\u escape", locator_.at(escape_at), {}});
        pos_ += 4;
        if (*high >= 0xDC00 && *high <= 0xDFFF) {
            return std::unexpected(ReadError{"lone surrogate in a \\u escape", locator_.at(escape_at), {}});
        }
        if (*high < 0xD800 || *high > 0xDBFF) return static_cast<char32_t>(*high);
        // A high half counts only with a second escape directly behind it; the digits of that one
        // start two characters on, past its backslash and u.
        auto low = text_.substr(pos_).starts_with("\\u") ? hex4(pos_ + 2) : std::nullopt;
        if (!low || *low < 0xDC00 || *low > 0xDFFF) {
            return std::unexpected(ReadError{"lone surrogate in a \\u escape", locator_.at(escape_at), {}});
        }
        pos_ += 6;
        return static_cast<char32_t>(0x10000 + ((*high - 0xD800) << 10) + (*low - 0xDC00));
    }

    bool digits() {
        std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
        return pos_ > start;
    }

    // Tries signed, then unsigned, then double: 9223372036854775807 is signed, 9223372036854775808
    // unsigned, and 18446744073709551616 or an integer below the signed range becomes a double. A
    // point or an exponent makes it a float at once, so 1.0 and 1e2 are never integers.
    Parsed parse_number() {
        std::size_t start = pos_;
        TextPosition at = locator_.at(start);
        bool negative = eat('-');
        std::size_t int_start = pos_;
        if (!digits()) return unexpected_here("a digit");
        if (text_[int_start] == '0' && pos_ - int_start > 1) return fail(int_start, "leading zero in a number");
        bool integral = true;
        if (eat('.')) {
            integral = false;
            if (!digits()) return unexpected_here("a digit after the decimal point");
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            integral = false;
            ++pos_;
            if (!eat('+')) eat('-');
            if (!digits()) return unexpected_here("a digit in the exponent");
        }
        std::string_view number = text_.substr(start, pos_ - start);
        const char* first = number.data();
        const char* last = number.data() + number.size();
        if (integral) {
            std::int64_t value = 0;
            if (auto r = std::from_chars(first, last, value); r.ec == std::errc()) return SourceValue::integer(value, at);
            std::uint64_t big = 0;
            if (!negative) {
                if (auto r = std::from_chars(first, last, big); r.ec == std::errc()) {
                    return SourceValue::unsigned_integer(big, at);
                }
            }
        }
        double value = 0;
        auto r = std::from_chars(first, last, value);
        if (r.ec == std::errc::result_out_of_range) {
            // from_chars reports too large and too small alike and leaves `value` alone. A tiny
            // number such as -1e-400 is accepted as a zero that keeps its sign.
            if (overflows(number)) return fail(start, "number out of range");
            value = negative ? -0.0 : 0.0;
        }
        return SourceValue::floating(value, at);
    }

    // Whether a number that does not fit a double is too large (rather than too small).
    static bool overflows(std::string_view number) {
        std::size_t e = number.find_first_of("eE");
        std::string_view mantissa = number.substr(0, e);
        long long exponent = 0;
        if (e != std::string_view::npos) {
            std::string_view text = number.substr(e + 1);
            if (text.starts_with('+')) text.remove_prefix(1);
            auto r = std::from_chars(text.data(), text.data() + text.size(), exponent);
            if (r.ec == std::errc::result_out_of_range) exponent = text.starts_with('-') ? -(1LL << 40) : (1LL << 40);
            // Far beyond any double, and small enough that adding the magnitude cannot overflow.
            exponent = std::clamp(exponent, -(1LL << 40), 1LL << 40);
        }
        // Magnitude of the leading significant digit relative to the decimal point.
        long long magnitude = 0;
        // In "0.0001e400" the three zeros between the point and the 1 give -3, and -3 + 400 = 397
        // is positive: too large. "12.5e-400" gives 2, and 2 - 400 is negative: too small.
        bool seen_point = false, seen_digit = false;
        for (char c : mantissa) {
            if (c == '.') {
                seen_point = true;
            } else if (c >= '1' && c <= '9' && !seen_digit) {
                seen_digit = true;
                if (!seen_point) ++magnitude;
            } else if (c >= '0' && c <= '9') {
                if (seen_digit && !seen_point) ++magnitude;
                if (!seen_digit && seen_point) --magnitude;
            }
        }
        // Comparing with 0 is enough because only numbers already outside the double range come
        // here, which lie hundreds of powers of ten to either side.
        return seen_digit && magnitude + exponent > 0;
    }

    std::string_view text_;
    JsonReadOptions options_;
    Locator locator_;
    std::size_t pos_ = 0;
};

}  // namespace

std::expected<SourceValue, ReadError> read_json(std::string_view text, JsonReadOptions options) {
    return Parser(text, options).document();
}

// The path in `error.path` is not part of this text.
std::string json_error_text(const ReadError& error) {
    if (!error.position.known()) return error.message;
    return fmt::format("{} at line {} column {}", error.message, error.position.line, error.position.column);
}

}  // namespace varnel::formats

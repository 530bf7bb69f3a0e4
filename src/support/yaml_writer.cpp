/*
 * Turns a JSON value into block-style YAML text. A writer object walks the value recursively and
 * appends to one string, so indentation is passed down as a column number while the text grows
 * strictly forward, apart from a marker inserted before a long key. Non-empty objects and arrays
 * spread over lines, and everything else is written inline. Strings and keys share one path, which
 * tests whether the text can stand unquoted and otherwise writes it double-quoted with escapes.
 */
#include "support/yaml_writer.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>

#include "support/float_text.h"
#include "support/utf8.h"

namespace varnel::support::yaml {
namespace {

using Json = nlohmann::json;

// Keys longer than this use the explicit "? key" form: implicit keys are limited
// to 1024 characters.
constexpr std::size_t kImplicitKeyLimit = 1000;

// Only the first argument is lowered, so the second must already be lower case: "NULL" matches
// "null", but "null" would not match "NULL".
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

// Words that some YAML reader takes for a null or a boolean.
bool is_reserved_word(std::string_view text) {
    static constexpr std::array<std::string_view, 11> kWords = {"null", "true",  "false", "yes", "no", "on",
                                                                "off",  "y",     "n",     "~",   "<<"};
    for (auto word : kWords) {
        if (equals_ignoring_ascii_case(text, word)) return true;
    }
    // Like "<<", the YAML 1.1 merge key, "=" has a special meaning there as the default-value key,
    // so neither may stand unquoted.
    return text == "=";
}

// Characters that must be escaped: C0 and C1 controls, DEL, the line and paragraph
// separators, the byte-order mark and the two non-characters YAML forbids.
bool needs_escape(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF ||
           cp == 0xFFFE || cp == 0xFFFF;
}

void append_double_quoted(std::string& out, std::string_view text) {
    out.push_back('"');
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto byte = static_cast<unsigned char>(text[pos]);
        if (byte >= 0x20 && byte < 0x7F) {
            if (byte == '"' || byte == '\\') out.push_back('\\');
            out.push_back(static_cast<char>(byte));
            ++pos;
            continue;
        }
        std::size_t start = pos;
        // The loop relies on this call to move pos past the whole sequence. Control bytes below
        // 0x20 and DEL also come through here, since the branch above takes printable ASCII only.
        char32_t cp = utf8::decode_next(text, pos);
        if (!needs_escape(cp)) {
            out.append(text, start, pos - start);
            continue;
        }
        switch (cp) {
            case 0x00: out.append("\\0"); break;
            case 0x07: out.append("\\a"); break;
            case 0x08: out.append("\\b"); break;
            case 0x09: out.append("\\t"); break;
            case 0x0A: out.append("\\n"); break;
            case 0x0B: out.append("\\v"); break;
            case 0x0C: out.append("\\f"); break;
            case 0x0D: out.append("\\r"); break;
            case 0x1B: out.append("\\e"); break;
            case 0x85: out.append("\\N"); break;
            case 0x2028: out.append("\\L"); break;
            case 0x2029: out.append("\\P"); break;
            default:
                if (cp <= 0xFF) out.append(fmt::format("\\x{:02X}", static_cast<unsigned>(cp)));
                else out.append(fmt::format("\\u{:04X}", static_cast<unsigned>(cp)));
        }
    }
    out.push_back('"');
}

void append_text(std::string& out, std::string_view text) {
    if (is_plain_safe(text)) out.append(text);
    else append_double_quoted(out, text);
}

// Empty containers don't count as blocks because they have no lines of their own and are written
// as [] or {}.
bool is_block(const Json& value) { return (value.is_object() || value.is_array()) && !value.empty(); }

void append_scalar(std::string& out, const Json& value) {
    using Type = Json::value_t;
    switch (value.type()) {
        case Type::boolean: out.append(value.get<bool>() ? "true" : "false"); break;
        case Type::number_integer: out.append(std::to_string(value.get<std::int64_t>())); break;
        // Kept apart from the signed case so that values above 9223372036854775807 survive.
        case Type::number_unsigned: out.append(std::to_string(value.get<std::uint64_t>())); break;
        case Type::number_float: {
            double number = value.get<double>();
            if (std::isfinite(number)) append_float(out, number);
            else out.append(std::isnan(number) ? ".nan" : (number < 0 ? "-.inf" : ".inf"));
            break;
        }
        case Type::string: append_text(out, value.get_ref<const std::string&>()); break;
        // Callers send non-empty containers to sequence or mapping first; one that arrived here
        // would lose its contents.
        case Type::array: out.append("[]"); break;
        case Type::object: out.append("{}"); break;
        default: out.append("null"); break;
    }
}

class BlockWriter {
public:
    // Moves the buffer out, so call it once, after document.
    std::string take() { return std::move(out_); }

    void document(const Json& value) {
        if (value.is_object() && !value.empty()) mapping(value, 0, false);
        else if (value.is_array() && !value.empty()) sequence(value, 0, false);
        else {
            append_scalar(out_, value);
            out_.push_back('\n');
        }
    }

private:
    void indent(std::size_t n) { out_.append(n, ' '); }

    // A value after an indicator ("- " or ": " of an explicit key) on the same line.
    void compact_value(const Json& value, std::size_t level) {
        if (value.is_object() && !value.empty()) {
            out_.push_back(' ');
            mapping(value, level + 2, true);
        } else if (value.is_array() && !value.empty()) {
            out_.push_back(' ');
            // "- " is two columns wide, so nested entries align at level + 2: [[1,2]] gives "- -
            // 1", then "  - 2".
            sequence(value, level + 2, true);
        } else {
            out_.push_back(' ');
            append_scalar(out_, value);
            out_.push_back('\n');
        }
    }

    // `continued`: the first line is already indented by what stands before it.
    void sequence(const Json& array, std::size_t level, bool continued) {
        for (const auto& element : array) {
            if (!continued) indent(level);
            // Only the first entry shares a line with the preceding indicator; later ones need
            // their own indent.
            continued = false;
            out_.push_back('-');
            compact_value(element, level);
        }
    }

    void mapping(const Json& object, std::size_t level, bool continued) {
        for (const auto& [name, value] : object.items()) {
            if (!continued) indent(level);
            continued = false;
            std::size_t key_start = out_.size();
            append_text(out_, name);
            // The length is measured after quoting, in bytes, so quotes and escapes count towards
            // the limit. The key is still the last text in the buffer, so inserting "? " before it
            // shifts nothing else.
            if (out_.size() - key_start > kImplicitKeyLimit) {
                out_.insert(key_start, "? ");
                out_.push_back('\n');
                indent(level);
                out_.push_back(':');
                compact_value(value, level);
                continue;
            }
            out_.push_back(':');
            if (!is_block(value)) {
                out_.push_back(' ');
                append_scalar(out_, value);
                out_.push_back('\n');
            } else if (value.is_object()) {
                out_.push_back('\n');
                mapping(value, level + 2, false);
            } else {
                out_.push_back('\n');
                // YAML lets a sequence sit at its parent key's column, so the level isn't raised:
                // {"c":[1]} gives "c:", then "- 1". A nested mapping does need the deeper indent,
                // or its keys would join the parent.
                sequence(value, level, false);
            }
        }
    }

    std::string out_;
};

}  // namespace

// Decides for both keys and values, and leans towards false, which costs only a pair of quotes.
// Empty text is refused because a reader would see null.
bool is_plain_safe(std::string_view text) {
    if (text.empty() || is_reserved_word(text)) return false;
    static constexpr std::string_view kIndicators = "-?:,[]{}#&*!|>'\"%@`";
    char first = text.front();
    // Indicators are checked in first position only: "-5" is quoted, while "a-b" stays plain.
    if (kIndicators.find(first) != std::string_view::npos) return false;
    // Anything that starts like a number (ints, floats, ".inf", dates, times) is quoted.
    if ((first >= '0' && first <= '9') || first == '+' || first == '.') return false;
    if (text.front() == ' ' || text.back() == ' ' || text.back() == ':') return false;
    // A colon followed by a space would start a value and a hash after a space a comment, so "a:
    // b" and "a #b" are quoted, while "a:b" and "a#b" are not.
    if (text.find(": ") != std::string_view::npos || text.find(" #") != std::string_view::npos) return false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F) return false;
            ++pos;
            continue;
        }
        char32_t cp = utf8::decode_next(text, pos);
        // Other non-ASCII text stays plain; only code points that need an escape force quotes,
        // since escapes work only inside double quotes.
        if (needs_escape(cp)) return false;
    }
    return true;
}

std::string write(const Json& value) {
    BlockWriter writer;
    writer.document(value);
    return writer.take();
}

}  // namespace varnel::support::yaml

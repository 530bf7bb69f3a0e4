/*
 * Writes a JSON tree as block-style YAML text. Two kinds of tree, nlohmann's and the arena
 * reader's, answer the same small overloads (is_mapping, each_member, append_scalar), so one
 * BlockWriter template lays out both. `document` starts the recursion: mapping and sequence call
 * each other, and a scalar or an empty container ends a branch with its own line feed. Texts and
 * keys pass through append_text, which asks is_plain_safe whether quotes are needed.
 */
#include "formats/yaml_writer.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>

#include "base/lines.h"
#include "base/utf8.h"
#include "formats/float_text.h"
#include "formats/json_document.h"

namespace varnel::formats::yaml {
namespace {

using Json = nlohmann::json;
using Value = json::Document::Value;

// Keys longer than this use the explicit "? key" form: implicit keys are limited
// to 1024 characters.
constexpr std::size_t kImplicitKeyLimit = 1000;

// Words that some YAML reader takes for a null or a boolean.
bool is_reserved_word(std::string_view text) {
    static constexpr std::array<std::string_view, 11> kWords = {"null", "true",  "false", "yes", "no", "on",
                                                                "off",  "y",     "n",     "~",   "<<"};
    for (auto word : kWords) {
        // Case is ignored, so "NULL", "True" and even "yEs" are quoted; a needless pair of quotes
        // does not change the text read back.
        if (base::lines::equals_ignoring_ascii_case(text, word)) return true;
    }
    // YAML 1.1 gives a lone "=" a meaning of its own, as it does "<<". Neither starts with a
    // character that is_plain_safe refuses, so this function is what gets them quoted.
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
        // Printable ASCII is copied byte by byte, and only the quote and the backslash need a
        // backslash here. Control bytes, DEL and multi-byte characters go on to the decoder below.
        if (byte >= 0x20 && byte < 0x7F) {
            if (byte == '"' || byte == '\\') out.push_back('\\');
            out.push_back(static_cast<char>(byte));
            ++pos;
            continue;
        }
        std::size_t start = pos;
        // `pos` moves past the whole character while `start` keeps its first byte, so a character
        // that needs no escape is copied in its original bytes.
        char32_t cp = base::utf8::decode_next(text, pos);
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

// The two trees the writer reads, behind the same few questions.
bool is_mapping(const Json& v) { return v.is_object(); }
bool is_sequence(const Json& v) { return v.is_array(); }
// Ask this of containers only: nlohmann's empty() is also true for null. The callers test
// is_mapping or is_sequence first.
bool is_empty(const Json& v) { return v.empty(); }

template <typename F>
void each_member(const Json& v, F&& f) {
    for (const auto& [name, member] : v.items()) f(std::string_view(name), member);
}

template <typename F>
void each_element(const Json& v, F&& f) {
    for (const auto& element : v) f(element);
}

bool is_mapping(const Value& v) { return v.type == Value::Type::Object; }
bool is_sequence(const Value& v) { return v.type == Value::Type::Array; }
bool is_empty(const Value& v) { return v.size == 0; }

template <typename F>
void each_member(const Value& v, F&& f) {
    // Members come in the order the tree stores them. Nothing here sorts or drops repeats, so
    // output equal to that of `write` rests on the parser's order.
    for (std::size_t i = 0; i < v.size; ++i) f(v.members[i].key, v.members[i].value);
}

template <typename F>
void each_element(const Value& v, F&& f) {
    for (std::size_t i = 0; i < v.size; ++i) f(v.items[i]);
}

void append_integer(std::string& out, auto value) {
    char buffer[24];
    // A 64-bit integer takes at most 20 characters ("-9223372036854775808"), so 24 bytes cannot
    // run out and the error code needs no look. to_chars writes no terminator, hence the append up
    // to `end`.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    out.append(buffer, end);
}

// Floats in exponent form get a decimal point and a signed exponent ("1.0e+21"),
// which YAML 1.1 readers need to see a float; 1.2 readers take either form.
void append_number(std::string& out, double number) {
    // NaN is asked for before the sign because `NaN < 0` is false and would end up as ".inf".
    if (!std::isfinite(number)) {
        out.append(std::isnan(number) ? ".nan" : (number < 0 ? "-.inf" : ".inf"));
        return;
    }
    // `out` already holds the text before this number, so both searches begin here; otherwise an
    // "e" or a point in an earlier key would be found.
    std::size_t start = out.size();
    append_float(out, number);
    std::size_t e = out.find('e', start);
    if (e == std::string::npos) return;
    // The sign goes in behind the "e", which leaves index `e` valid for the point: "1e21" becomes
    // "1e+21", then "1.0e+21". A text like "1.5e-7" has both and stays as it is.
    if (out[e + 1] != '-') out.insert(e + 1, 1, '+');
    if (out.find('.', start) == std::string::npos) out.insert(e, ".0");
}

void append_scalar(std::string& out, const Json& value) {
    using Type = Json::value_t;
    switch (value.type()) {
        case Type::boolean: out.append(value.get<bool>() ? "true" : "false"); break;
        case Type::number_integer: append_integer(out, value.get<std::int64_t>()); break;
        case Type::number_unsigned: append_integer(out, value.get<std::uint64_t>()); break;
        case Type::number_float: append_number(out, value.get<double>()); break;
        case Type::string: append_text(out, value.get_ref<const std::string&>()); break;
        // Containers reach append_scalar only when empty; the writer lays out the others as
        // blocks.
        case Type::array: out.append("[]"); break;
        case Type::object: out.append("{}"); break;
        default: out.append("null"); break;
    }
}

void append_scalar(std::string& out, const Value& value) {
    switch (value.type) {
        case Value::Type::Boolean: out.append(value.boolean ? "true" : "false"); break;
        case Value::Type::Integer: append_integer(out, value.integer); break;
        case Value::Type::Unsigned: append_integer(out, value.unsigned_integer); break;
        case Value::Type::Float: append_number(out, value.number); break;
        case Value::Type::String: append_text(out, value.string()); break;
        case Value::Type::Array: out.append("[]"); break;
        case Value::Type::Object: out.append("{}"); break;
        default: out.append("null"); break;
    }
}

// Builds one document in `out_`. `level` is the column where a block's keys or dashes stand, and
// each block ends with a line feed, so the next entry can start by indenting. For {"a":{"b":[1]}}
// the lines are "a:", "  b:" and "  - 1".
template <typename Node>
class BlockWriter {
public:
    explicit BlockWriter(std::size_t expected_size) { out_.reserve(expected_size); }

    // Moves the text out, so call it once, after `document`.
    std::string take() { return std::move(out_); }

    void document(const Node& value) {
        if (is_mapping(value) && !is_empty(value)) mapping(value, 0, false);
        else if (is_sequence(value) && !is_empty(value)) sequence(value, 0, false);
        else {
            append_scalar(out_, value);
            out_.push_back('\n');
        }
    }

private:
    // An empty container counts as a scalar: laid out as a block it would leave nothing after the
    // key, which reads back as null.
    static bool is_block(const Node& value) { return (is_mapping(value) || is_sequence(value)) && !is_empty(value); }

    void indent(std::size_t n) { out_.append(n, ' '); }

    // A value after an indicator ("- " or ": " of an explicit key) on the same line.
    void compact_value(const Node& value, std::size_t level) {
        // A nested block starts on the indicator's own line. The indicator and this space are two
        // columns wide, so its later lines are indented by level + 2 to line up: [[1,2]] gives "-
        // - 1" and then "  - 2".
        out_.push_back(' ');
        if (!is_block(value)) {
            append_scalar(out_, value);
            out_.push_back('\n');
        } else if (is_mapping(value)) {
            mapping(value, level + 2, true);
        } else {
            sequence(value, level + 2, true);
        }
    }

    // `continued`: the first line is already indented by what stands before it.
    void sequence(const Node& array, std::size_t level, bool continued) {
        each_element(array, [&](const Node& element) {
            if (!continued) indent(level);
            continued = false;
            out_.push_back('-');
            compact_value(element, level);
        });
    }

    void mapping(const Node& object, std::size_t level, bool continued) {
        each_member(object, [&](std::string_view name, const Node& value) {
            if (!continued) indent(level);
            continued = false;
            // The key is measured as written, quotes and escapes included, since that is the
            // length a reader meets. The count is in bytes, which is never less than the number of
            // characters.
            std::size_t key_start = out_.size();
            append_text(out_, name);
            if (out_.size() - key_start > kImplicitKeyLimit) {
                // The key is already in the buffer, so "? " is slipped in before it. The value
                // then follows on a line of its own behind ":", in the same column as the "?".
                out_.insert(key_start, "? ");
                out_.push_back('\n');
                indent(level);
                out_.push_back(':');
                compact_value(value, level);
                return;
            }
            out_.push_back(':');
            if (!is_block(value)) {
                out_.push_back(' ');
                append_scalar(out_, value);
                out_.push_back('\n');
            } else if (is_mapping(value)) {
                out_.push_back('\n');
                // A nested mapping must stand deeper than its key, or its members would read as
                // siblings of that key.
                mapping(value, level + 2, false);
            } else {
                out_.push_back('\n');
                // A sequence may keep its key's column, because YAML counts the dash as part of
                // the indentation.
                sequence(value, level, false);
            }
        });
    }

    std::string out_;
};

}  // namespace

bool is_plain_safe(std::string_view text) {
    if (text.empty() || is_reserved_word(text)) return false;
    static constexpr std::string_view kIndicators = "-?:,[]{}#&*!|>'\"%@`";
    char first = text.front();
    // Refusing every indicator in first place is stricter than YAML asks, and it also catches
    // negative numbers such as "-5" and "-.inf".
    if (kIndicators.find(first) != std::string_view::npos) return false;
    // Anything that starts like a number (ints, floats, ".inf", dates, times) is quoted.
    if ((first >= '0' && first <= '9') || first == '+' || first == '.') return false;
    // A reader strips outer spaces from a plain scalar, and a colon at the end would turn the text
    // into a key.
    if (text.front() == ' ' || text.back() == ' ' || text.back() == ':') return false;
    // Inside a text ": " starts a value and " #" a comment, while "a:b" and "a#b" stay plain. A
    // tab in place of the space needs no test, as the loop below refuses it. Commas and brackets
    // past the first character are harmless because filled containers are written in block style
    // only.
    if (text.find(": ") != std::string_view::npos || text.find(" #") != std::string_view::npos) return false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F) return false;
            ++pos;
            continue;
        }
        char32_t cp = base::utf8::decode_next(text, pos);
        if (needs_escape(cp)) return false;
    }
    return true;
}

std::string write(const Json& value) {
    BlockWriter<Json> writer(0);
    writer.document(value);
    return writer.take();
}

std::optional<std::string> write_json_text(std::string_view json_text) {
    auto document = json::Document::parse(json_text);
    if (!document) return std::nullopt;
    // YAML of JSON is seldom much longer than the JSON.
    BlockWriter<Value> writer(json_text.size() + json_text.size() / 4);
    writer.document(document->root());
    return writer.take();
}

}  // namespace varnel::formats::yaml

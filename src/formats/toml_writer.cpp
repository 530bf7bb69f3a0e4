/*
 * Writing takes two walks over the document. The first looks for a value TOML cannot hold and
 * refuses the document before any text exists; the second can then append text without handling
 * such values. The second walk splits each table's members into values, which go on key lines, and
 * sections, for which it calls itself with a longer header path. All its levels append to one
 * buffer, and one sticky flag records that the output cap was reached, so that each level returns
 * early. The caller has to look at that flag before it takes the buffer, which is incomplete once
 * the flag is set.
 */
#include "formats/toml_writer.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "base/size_caps.h"
#include "formats/float_text.h"

namespace varnel::formats::toml {
namespace {

using Json = nlohmann::json;

// The default covers the number types, which JSON keeps apart as signed, unsigned and float but
// the error text does not.
std::string_view type_text(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "an array";
        case Json::value_t::object: return "an object";
        default: return "a number";
    }
}

bool is_bare_key(std::string_view key) {
    if (key.empty()) return false;
    for (char c : key) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

void append_basic_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back('"');
    for (char ch : text) {
        // Where char is signed, the bytes of a multi-byte UTF-8 character would be negative and
        // pass the test for control characters below; as unsigned they are copied unchanged.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\b': out.append("\\b"); break;
            case '\t': out.append("\\t"); break;
            case '\n': out.append("\\n"); break;
            case '\f': out.append("\\f"); break;
            case '\r': out.append("\\r"); break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out.append("\\u00");
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 0xF]);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
}

void append_key(std::string& out, std::string_view key) {
    if (is_bare_key(key)) out.append(key);
    else append_basic_string(out, key);
}

// Tables with headers of their own, rather than values on a key line.
bool is_section(const Json& value) {
    if (value.is_object()) return true;
    // An empty array has to be a value: with no element there would be no [[path]] header to
    // write, and the key would be lost.
    if (!value.is_array() || value.empty()) return false;
    for (const auto& element : value) {
        if (!element.is_object()) return false;
    }
    return true;
}

// The first value TOML cannot hold, described without its key path or value: both
// come from the clipboard, and error texts never quote it.
std::optional<std::string> find_unwritable(const Json& value) {
    if (value.is_null()) return "null has no TOML form";
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()) {
        return fmt::format("an integer above {} is out of TOML's range", std::numeric_limits<std::int64_t>::max());
    }
    if (value.is_array() || value.is_object()) {
        // Iterating an object gives its member values, so one loop serves arrays and objects. The
        // search goes depth first and stops at the first fault.
        for (const auto& member : value) {
            if (auto fault = find_unwritable(member)) return fault;
        }
    }
    return std::nullopt;
}

// Serves one document: table_body with an empty path for the root, then too_large, then take,
// which moves the buffer out.
class DocumentWriter {
public:
    explicit DocumentWriter(ArrayLayout arrays) : arrays_(arrays) {}

    std::string take() { return std::move(out_); }
    // Headers repeat their path for every table of an array, and multi-line
    // arrays indent every element: each piece is checked against the output cap
    // before it is written, and writing stops at the first that would pass it.
    bool too_large() const { return too_large_; }

    // `path` is the table's header path with its keys already quoted where needed. Values must
    // come before sections, since a key line belongs to the last header above it. For {"a": {"b":
    // {"c": 2}}, "z": 1} the first loop writes z = 1; the second enters a without a header, as it
    // holds only sections, and there writes [a.b] and c = 2.
    void table_body(const Json& table, const std::string& path) {
        for (const auto& [name, value] : table.items()) {
            if (is_section(value)) continue;
            if (!room(key_size(name) + 3)) return;
            append_key(out_, name);
            out_.append(" = ");
            // The loop variable hides the method of the same name, hence `this->`.
            this->value(value, 0, false);
            if (!room(1)) return;
            out_.push_back('\n');
        }
        for (const auto& [name, value] : table.items()) {
            if (!is_section(value)) continue;
            std::string child = path;
            if (!child.empty()) child.push_back('.');
            // Quoting each part keeps the separating dots unambiguous: key x.y under a gives
            // a."x.y".
            append_key(child, name);
            if (value.is_object()) {
                // A table holding only sub-tables needs no header of its own.
                if (value.empty() || !only_sections(value)) header("[", child, "]");
                table_body(value, child);
            } else {
                // Each element gets its header even when it holds only sub-tables, because
                // [[path]] is what starts a new element. A following [path.child] then belongs to
                // the latest one.
                for (const auto& element : value) {
                    if (too_large_) return;
                    header("[[", child, "]]");
                    table_body(element, child);
                }
            }
            if (too_large_) return;
        }
    }

private:
    // True for an empty table as well, so the caller tests for that first: without its header an
    // empty table would leave no trace in the text.
    static bool only_sections(const Json& table) {
        for (const auto& member : table) {
            if (!is_section(member)) return false;
        }
        return true;
    }

    static std::size_t basic_string_size(std::string_view text) {
        std::size_t size = text.size() + 2;
        for (char ch : text) {
            auto c = static_cast<unsigned char>(ch);
            if (c == '"' || c == '\\' || c == '\b' || c == '\t' || c == '\n' || c == '\f' || c == '\r') size += 1;
            else if (c < 0x20 || c == 0x7F) size += 5;
        }
        return size;
    }
    static std::size_t key_size(std::string_view key) { return is_bare_key(key) ? key.size() : basic_string_size(key); }

    // Whether `bytes` more stay within the cap; false from the first time they would not.
    bool room(std::size_t bytes) {
        if (!too_large_ && out_.size() + bytes > base::output_limit()) too_large_ = true;
        return !too_large_;
    }

    void header(std::string_view open, const std::string& path, std::string_view close) {
        // The two extra bytes are the line break that ends the header and the one that sets it off
        // from the text above. At the start of the document the latter is not written.
        if (!room(open.size() + path.size() + close.size() + 2)) return;
        if (!out_.empty()) out_.push_back('\n');
        out_.append(open);
        out_.append(path);
        out_.append(close);
        out_.push_back('\n');
    }

    // `level`: the nesting of multi-line arrays around the value; `in_table`: inside an
    // inline table, where a value stays on one line.
    void value(const Json& v, std::size_t level, bool in_table) {
        if (too_large_) return;
        switch (v.type()) {
            case Json::value_t::boolean:
                // Five bytes is the longer of the two words; the scalar checks here reserve an
                // upper bound, not the exact length.
                if (room(5)) out_.append(v.get<bool>() ? "true" : "false");
                break;
            case Json::value_t::number_integer:
                if (room(24)) out_.append(std::to_string(v.get<std::int64_t>()));
                break;
            case Json::value_t::number_unsigned:
                if (room(24)) out_.append(std::to_string(v.get<std::uint64_t>()));
                break;
            case Json::value_t::number_float:
                if (room(32)) append_float(out_, v.get<double>());
                break;
            case Json::value_t::string: {
                const auto& text = v.get_ref<const std::string&>();
                if (room(basic_string_size(text))) append_basic_string(out_, text);
                break;
            }
            case Json::value_t::array: array(v, level, in_table); break;
            case Json::value_t::object: inline_table(v, level); break;
            default: break;  // refused before writing
        }
    }

    void array(const Json& v, std::size_t level, bool in_table) {
        // Arrays of fewer than two elements stay on one line in either layout.
        if (arrays_ == ArrayLayout::MultiLine && !in_table && v.size() >= 2) {
            if (!room(2)) return;
            out_.append("[\n");
            for (const auto& element : v) {
                // At level 0 the elements stand at 4 spaces and the closing bracket at 0; an array
                // nested in it has its elements at 8 and its bracket at 4.
                if (!room(4 * (level + 1))) return;
                out_.append(4 * (level + 1), ' ');
                value(element, level + 1, false);
                if (!room(2)) return;
                out_.append(",\n");
            }
            if (!room(4 * level + 1)) return;
            out_.append(4 * level, ' ');
            out_.push_back(']');
            return;
        }
        if (!room(1)) return;
        out_.push_back('[');
        bool first = true;
        for (const auto& element : v) {
            if (!room(2)) return;
            if (!first) out_.append(", ");
            first = false;
            // The level stays the same because this array added no indentation. In the multi-line
            // layout [[1, 2]] therefore opens with two brackets, puts 1 and 2 at 4 spaces and ends
            // with ]] at the margin.
            value(element, level, in_table);
        }
        if (room(1)) out_.push_back(']');
    }

    void inline_table(const Json& v, std::size_t level) {
        if (v.empty()) {
            if (room(2)) out_.append("{}");
            return;
        }
        if (!room(2)) return;
        out_.append("{ ");
        bool first = true;
        for (const auto& [name, member] : v.items()) {
            if (!room(key_size(name) + 5)) return;
            if (!first) out_.append(", ");
            first = false;
            append_key(out_, name);
            out_.append(" = ");
            // Passing true also keeps arrays further down on one line, since array hands the flag
            // on to its elements.
            value(member, level, true);
        }
        if (room(2)) out_.append(" }");
    }

    ArrayLayout arrays_;
    std::string out_;
    bool too_large_ = false;
};

}  // namespace

std::expected<std::string, std::string> write(const Json& document, ArrayLayout arrays) {
    if (!document.is_object()) {
        return std::unexpected(fmt::format("the top level must be a table (an object), not {}", type_text(document)));
    }
    // Has to come before writing: the writer emits nothing for a null, which would leave a key
    // line without a value.
    if (auto fault = find_unwritable(document)) return std::unexpected(*fault);
    DocumentWriter writer(arrays);
    writer.table_body(document, "");
    if (writer.too_large()) return std::unexpected(base::exceeds_text("output", base::output_limit()));
    return writer.take();
}

}  // namespace varnel::formats::toml

/*
 * Generates source text from a parsed JSON document: a PHP assignment holding the whole value, or
 * a C# class describing the shape of one object. The PHP side walks the document recursively and
 * writes into one shared output buffer. The C# side stays flat, looking at one object's members
 * and deriving a type and a property name from each. Both go through read_json_text first, so
 * invalid input ends there, and members come out in sorted key order because the JSON type keeps
 * them that way.
 */
#include "transforms/builtin/codegen.h"

#include <limits>

#include "base/size_caps.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "formats/json_parse.h"
#include "formats/json_writer.h"
#include "transforms/builtin/structured.h"

namespace varnel::transforms::builtin {
namespace {

namespace json = formats::json;
using Json = nlohmann::json;

// ---- PHP ----

// A single-quoted PHP literal. Apostrophes become \'. In such literals only \\ and
// \' are escapes, so a backslash before a backslash or an apostrophe, or at the
// end, is doubled; otherwise the text could close the literal early. Every other
// backslash stays as it is.
void append_php_string(base::OutputText& out, std::string_view text) {
    out += '\'';
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\'') {
            out += "\\'";
        } else if (c == '\\' && (i + 1 == text.size() || text[i + 1] == '\\' || text[i + 1] == '\'')) {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    out += '\'';
}

void indent(base::OutputText& out, std::size_t level) { out.append(4 * level, ' '); }

// Writes from the current position without leading indentation, so a nested value can follow " =>
// " on the same line. The level is that of the line holding the opening bracket; members go one
// deeper and the closing bracket returns to it. Recursion is as deep as the document's nesting.
void append_php_literal(base::OutputText& out, const Json& value, std::size_t level) {
    if (value.is_string()) return append_php_string(out, value.get_ref<const std::string&>());
    if (!value.is_structured()) {
        out += json::write(value, json::Layout::Compact);  // null, true, false and numbers
        return;
    }
    // PHP has one array type, so an empty object and an empty list look the same.
    if (value.empty()) {
        out += "[]";
        return;
    }
    out += "[\n";
    bool first = true;
    for (const auto& [key, member] : value.items()) {
        // The comma is written ahead of each member except the first, which leaves none after the
        // last.
        if (!first) out += ",\n";
        first = false;
        indent(out, level + 1);
        // For an array, items() supplies the index as the key; it is left out because PHP numbers
        // such elements itself.
        if (value.is_object()) {
            append_php_string(out, key);
            out += " => ";
        }
        append_php_literal(out, member, level + 1);
    }
    out += '\n';
    indent(out, level);
    out += ']';
}

class JsonToPhp final : public DescribedTransform {
public:
    using DescribedTransform::DescribedTransform;

    Result<TransformResult> execute(const ClipboardContent& content) const override {
        auto document = read_json_text(content);
        if (!document) return std::unexpected(document.error());
        base::OutputText out("$data = ");
        append_php_literal(out, *document, 0);
        out += ';';
        return TransformResult::ok_text(out.take());
    }
};

// ---- C# ----

std::string capitalize_word(std::string_view word) {
    if (word.empty()) return {};
    std::size_t end = 0;
    // Moves end past the first character, so a multi-byte letter is upper-cased whole. The rest
    // keeps its case: "userID" becomes "UserID".
    base::utf8::decode_next(word, end);
    return base::unicode::to_upper(word.substr(0, end)) + std::string(word.substr(end));
}

std::string property_name(std::string_view key) {
    std::string name;
    std::size_t start = 0;
    // The bound includes key.size(), so an empty key or a trailing separator makes one last pass
    // with an empty word, which adds nothing. "user_name" gives "UserName" and "a--b" gives "AB".
    while (start <= key.size()) {
        std::size_t end = key.find_first_of(" -_", start);
        if (end == std::string_view::npos) end = key.size();
        name += capitalize_word(key.substr(start, end - start));
        start = end + 1;
    }
    return name;
}

std::string csharp_type_of_json(const Json& value) {
    switch (value.type()) {
        case Json::value_t::boolean: return "bool";
        case Json::value_t::number_integer: return "int";
        // The parser stores non-negative integers as unsigned, so an ordinary 5 arrives here. Only
        // values above 9223372036854775807 become double.
        case Json::value_t::number_unsigned:
            return value.get<std::uint64_t>() <= std::numeric_limits<std::int64_t>::max() ? "int" : "double";
        case Json::value_t::number_float: return "double";
        case Json::value_t::string: return "string";
        case Json::value_t::array:
            // The first element alone sets the element type, recursively: [[1]] gives
            // List<List<int>>.
            return value.empty() ? "List<object>" : "List<" + csharp_type_of_json(value.front()) + ">";
        default: return "object";
    }
}

// Nested objects get no class of their own; such a property, like a null one, has the type object.
std::string json_to_csharp_class(std::string_view name, const Json& object) {
    std::string out = "public class " + std::string(name) + "\n{\n";
    bool first = true;
    for (const auto& [key, value] : object.items()) {
        if (!first) out += '\n';
        first = false;
        out += "    public " + csharp_type_of_json(value) + " " + property_name(key) + " { get; set; }";
    }
    out += "\n}";
    return out;
}

class JsonToCsharp final : public DescribedTransform {
public:
    using DescribedTransform::DescribedTransform;

    Result<TransformResult> execute(const ClipboardContent& content) const override {
        auto document = read_json_text(content);
        if (!document) return std::unexpected(document.error());
        if (document->is_object()) return TransformResult::ok_text(json_to_csharp_class("Root", *document));
        if (document->is_array()) {
            // The empty test must come first, because front() on an empty array is undefined.
            if (document->empty() || !document->front().is_object()) {
                return TransformResult::failed("JSON array must contain objects");
            }
            // The class is drawn from the first element only; members that appear only in later
            // elements are not included.
            return TransformResult::ok_text(json_to_csharp_class("Item", document->front()));
        }
        return TransformResult::failed("Expected JSON object or array");
    }
};

}  // namespace

std::unique_ptr<TransformHandler> make_json_to_php(TransformInfo info) {
    return std::make_unique<JsonToPhp>(std::move(info));
}

std::unique_ptr<TransformHandler> make_json_to_csharp(TransformInfo info) {
    return std::make_unique<JsonToCsharp>(std::move(info));
}

}  // namespace varnel::transforms::builtin

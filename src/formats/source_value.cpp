/*
 * Builds SourceValue trees, reads their payloads back and converts them to and from
 * nlohmann::json. The factories go through make, which stores a kind and the matching variant
 * alternative together, so the accessors can tell from the alternative alone whether they apply.
 * Going out, to_json walks the tree and drops the positions. Coming in, to_source_value recurses
 * through convert, which counts depth on the way down and stops at the first container that lies
 * too deep.
 */
#include "formats/source_value.h"

#include <fmt/format.h>

#include <cstdint>

#include "base/debug_text.h"

namespace varnel::formats {

namespace {

// Long texts are cut in messages; the position tells where the rest is.
std::string short_quote(const std::string& text) { return base::debug_quote_cut(text, 60); }

}  // namespace

SourceValue SourceValue::null(TextPosition at) { return make(Kind::Null, std::monostate{}, at); }

SourceValue SourceValue::boolean(bool value, TextPosition at) { return make(Kind::Boolean, value, at); }

SourceValue SourceValue::integer(std::int64_t value, TextPosition at) { return make(Kind::Integer, value, at); }

// The number sits in its own alternative, so as_integer() answers 0 for it rather than a wrapped
// negative. Callers must look at kind() before they choose an accessor.
SourceValue SourceValue::unsigned_integer(std::uint64_t value, TextPosition at) {
    return make(Kind::Unsigned, value, at);
}

SourceValue SourceValue::floating(double value, TextPosition at) { return make(Kind::Float, value, at); }

SourceValue SourceValue::string(std::string value, TextPosition at) {
    return make(Kind::String, std::move(value), at);
}

// Shares the string alternative with String; only the kind tells them apart, so as_string() serves
// both.
SourceValue SourceValue::datetime(std::string text, TextPosition at) {
    return make(Kind::Datetime, std::move(text), at);
}

SourceValue SourceValue::array(std::vector<SourceValue> elements, TextPosition at, TextPosition end) {
    return make(Kind::Array, std::move(elements), at, end);
}

SourceValue SourceValue::object(std::vector<Member> members, TextPosition at, TextPosition end) {
    return make(Kind::Object, std::move(members), at, end);
}

// The accessors that return references fall back on a static empty object, which outlives every
// caller. A real payload is returned by reference into this value and is gone once the value is
// destroyed or assigned.
const std::string& SourceValue::as_string() const {
    static const std::string empty;
    const auto* text = std::get_if<std::string>(&data_);
    return text ? *text : empty;
}

const std::vector<SourceValue>& SourceValue::elements() const {
    static const std::vector<SourceValue> empty;
    const auto* elements = std::get_if<std::vector<SourceValue>>(&data_);
    return elements ? *elements : empty;
}

const std::vector<SourceValue::Member>& SourceValue::members() const {
    static const std::vector<Member> empty;
    const auto* members = std::get_if<std::vector<Member>>(&data_);
    return members ? *members : empty;
}

std::string SourceValue::describe() const {
    switch (kind_) {
        case Kind::Null: return "null";
        case Kind::Boolean: return as_bool() ? "boolean true" : "boolean false";
        case Kind::Integer: return fmt::format("integer {}", as_integer());
        case Kind::Unsigned: return fmt::format("integer {}", as_unsigned());
        case Kind::Float: {
            std::string number = fmt::format("{}", as_float());
            // A whole number formats without a fraction, so 5.0 gives "5" and would read like an
            // integer in the message; it becomes "5.0". The search also finds an exponent as in
            // "1e+20" and the letters of "inf" and "nan", which must stay as they are.
            if (number.find_first_of(".eEni") == std::string::npos) number += ".0";
            return "floating-point number " + number;
        }
        case Kind::String: return "string " + short_quote(as_string());
        case Kind::Datetime: return "date-time " + as_string();
        case Kind::Array: return "array";
        case Kind::Object: return "object";
    }
    return "value";
}

// Recurses once per level of nesting, so the stack it needs grows with the depth of the tree.
nlohmann::json SourceValue::to_json() const {
    switch (kind_) {
        case Kind::Null: return nullptr;
        case Kind::Boolean: return as_bool();
        case Kind::Integer: return as_integer();
        case Kind::Unsigned: return as_unsigned();
        case Kind::Float: return as_float();
        case Kind::String:
        case Kind::Datetime: return as_string();
        case Kind::Array: {
            nlohmann::json out = nlohmann::json::array();
            for (const auto& e : elements()) out.push_back(e.to_json());
            return out;
        }
        case Kind::Object: {
            nlohmann::json out = nlohmann::json::object();
            // Indexing creates or overwrites the entry, so members a=1, a=2 give a=2. The
            // library's default object sorts its keys, so document order is lost here.
            for (const auto& m : members()) out[m.key] = m.value.to_json();
            return out;
        }
    }
    return nullptr;
}

namespace {

using Converted = std::expected<SourceValue, ReadError>;

// `depth` is the level of `value` itself, with the outermost at 1. Every node gets the unknown
// position, because a plain JSON value has none to offer.
Converted convert(const nlohmann::json& value, std::size_t depth, std::size_t max_depth) {
    using Type = nlohmann::json::value_t;
    constexpr TextPosition nowhere{};
    bool container = value.is_array() || value.is_object() || value.is_binary();
    // Only containers are refused, and before their contents are visited, so the recursion never
    // goes past the limit. Binary data counts as one since it turns into an array below.
    if (container && depth >= max_depth) {
        return std::unexpected(ReadError{fmt::format("nesting of {} levels or more", max_depth), nowhere, {}});
    }
    switch (value.type()) {
        case Type::null:
        case Type::discarded: return SourceValue::null(nowhere);
        case Type::boolean: return SourceValue::boolean(value.get<bool>(), nowhere);
        case Type::number_integer: return SourceValue::integer(value.get<std::int64_t>(), nowhere);
        case Type::number_unsigned: {
            // A parsed non-negative number is unsigned; the reader keeps it signed where it fits.
            auto n = value.get<std::uint64_t>();
            // Keeps one form per number: 9223372036854775807 becomes Integer, and
            // 9223372036854775808 is the first to become Unsigned.
            if (n <= static_cast<std::uint64_t>(INT64_MAX)) return SourceValue::integer(static_cast<std::int64_t>(n), nowhere);
            return SourceValue::unsigned_integer(n, nowhere);
        }
        case Type::number_float: return SourceValue::floating(value.get<double>(), nowhere);
        case Type::string: return SourceValue::string(value.get<std::string>(), nowhere);
        case Type::binary: {
            std::vector<SourceValue> bytes;
            for (auto byte : value.get_binary()) bytes.push_back(SourceValue::integer(byte, nowhere));
            return SourceValue::array(std::move(bytes), nowhere, nowhere);
        }
        case Type::array: {
            std::vector<SourceValue> elements;
            elements.reserve(value.size());
            for (const auto& element : value) {
                auto converted = convert(element, depth + 1, max_depth);
                // The first failure ends the whole conversion and passes up unchanged, with no
                // path added at any level.
                if (!converted) return converted;
                elements.push_back(std::move(*converted));
            }
            return SourceValue::array(std::move(elements), nowhere, nowhere);
        }
        case Type::object: {
            std::vector<SourceValue::Member> members;
            members.reserve(value.size());
            for (const auto& [key, member] : value.items()) {
                auto converted = convert(member, depth + 1, max_depth);
                if (!converted) return converted;
                members.push_back({key, nowhere, std::move(*converted)});
            }
            return SourceValue::object(std::move(members), nowhere, nowhere);
        }
    }
    return SourceValue::null(nowhere);
}

}  // namespace

// With max_depth 3, [[1]] converts, its arrays being levels 1 and 2, while [[[1]]] fails at its
// third array.
std::expected<SourceValue, ReadError> to_source_value(const nlohmann::json& value, std::size_t max_depth) {
    return convert(value, 1, max_depth);
}

}  // namespace varnel::formats

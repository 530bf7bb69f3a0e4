/*
 * Turns the characters of one scalar into a Node whose kind follows from its spelling. Each core_
 * function tests one type and answers nullopt when the spelling does not fit, so a miss passes
 * control on and is not an error in itself. Plain scalars go through null, boolean, integer and
 * float in that order and end as text; tagged scalars are tested against the named type only. The
 * nodes made here leave line and column at 0.
 */
#include "formats/yaml_schema.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

#include "formats/number_syntax.h"

namespace varnel::formats::yaml {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

Node make(Node::Kind kind) {
    Node node;
    node.kind = kind;
    return node;
}

Node make_float(double value) {
    Node node = make(Node::Kind::Float);
    node.number = value;
    return node;
}

// Keeps Unsigned for values that do not fit a signed 64-bit integer: 9223372036854775807 becomes
// Integer, 9223372036854775808 becomes Unsigned.
Node make_unsigned(std::uint64_t value) {
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        Node node = make(Node::Kind::Integer);
        node.integer = static_cast<std::int64_t>(value);
        return node;
    }
    Node node = make(Node::Kind::Unsigned);
    node.unsigned_integer = value;
    return node;
}

Node make_text(std::string_view value) {
    Node node = make(Node::Kind::String);
    node.text = std::string(value);
    return node;
}

std::optional<Node> core_null(std::string_view v) {
    if (v.empty() || v == "~" || v == "null" || v == "Null" || v == "NULL") return make(Node::Kind::Null);
    return std::nullopt;
}

std::optional<Node> core_bool(std::string_view v) {
    Node node = make(Node::Kind::Boolean);
    if (v == "true" || v == "True" || v == "TRUE") {
        node.boolean = true;
        return node;
    }
    if (v == "false" || v == "False" || v == "FALSE") return node;
    return std::nullopt;
}

// "0o17" or "0x1F"; a value beyond 64 bits becomes a float.
std::optional<Node> radix_int(std::string_view digits, unsigned radix) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    // Runs beside the exact value because that one wraps on overflow and is then useless.
    double approximate = 0;
    bool overflow = false;
    for (char c : digits) {
        unsigned d;
        if (is_digit(c)) d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else return std::nullopt;
        // The digit test above admits hex letters for both radixes, so "0o18" is turned away here,
        // since 8 >= 8.
        if (d >= radix) return std::nullopt;
        approximate = approximate * radix + d;
        // Tested before multiplying, as the wrapped product could look valid. Sixteen hex F digits
        // still fit; a seventeenth sets the flag. The loop goes on after that, so a bad later
        // digit still refuses the whole text.
        if (value > (std::numeric_limits<std::uint64_t>::max() - d) / radix) overflow = true;
        value = value * radix + d;
    }
    if (overflow) return make_float(approximate);
    return make_unsigned(value);
}

std::optional<Node> core_int(std::string_view v) {
    // The prefixes count only without a sign: "-0x1F" fails the digit loop below and ends as text
    // when plain.
    if (v.starts_with("0o")) return radix_int(v.substr(2), 8);
    if (v.starts_with("0x")) return radix_int(v.substr(2), 16);
    std::string_view digits = v;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits) {
        if (!is_digit(c)) return std::nullopt;
    }
    // Parsed with its sign, so that -9223372036854775808 fits, though its digits alone exceed the
    // signed maximum.
    if (v[0] == '-') {
        std::int64_t value = 0;
        // Only digits are left after the loop, so a failure here means out of range, and the value
        // becomes a float.
        if (std::from_chars(v.data(), v.data() + v.size(), value).ec != std::errc()) {
            return make_float(*parse_decimal_float(v));
        }
        Node node = make(Node::Kind::Integer);
        node.integer = value;
        return node;
    }
    std::uint64_t value = 0;
    // Reads from digits, not v, because from_chars does not accept a leading plus.
    if (std::from_chars(digits.data(), digits.data() + digits.size(), value).ec != std::errc()) {
        return make_float(*parse_decimal_float(digits));
    }
    return make_unsigned(value);
}

// [-+]? ( \.[0-9]+ | [0-9]+ ( \.[0-9]* )? ) ( [eE] [-+]? [0-9]+ )?, [-+]?\.inf, \.nan
std::optional<Node> core_float(std::string_view v) {
    std::string_view body = v;
    bool negative = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (body == ".inf" || body == ".Inf" || body == ".INF") {
        return make_float(negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
    }
    // Compares v rather than body, so a signed "+.nan" is no number.
    if (v == ".nan" || v == ".NaN" || v == ".NAN") return make_float(std::numeric_limits<double>::quiet_NaN());
    std::size_t i = 0, digits = 0;
    while (i < body.size() && is_digit(body[i])) ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        std::size_t fraction = 0;
        while (i < body.size() && is_digit(body[i])) ++i, ++fraction;
        // Needs a digit on at least one side of the point: "1." and ".5" pass, "." does not.
        if (digits == 0 && fraction == 0) return std::nullopt;
    } else if (digits == 0) {
        return std::nullopt;
    }
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < body.size() && is_digit(body[i])) ++i, ++exponent;
        if (exponent == 0) return std::nullopt;
    }
    // Leftover characters, as in "1.2.3", rule out a number.
    if (i != body.size()) return std::nullopt;
    // The result is dereferenced untested, so a wider grammar above needs parse_decimal_float to
    // accept the new forms too.
    return make_float(*parse_decimal_float(v));
}

}  // namespace

std::optional<Node> resolve_plain_typed(std::string_view value) {
    // Every null, boolean and number starts with one of these; most texts do not.
    static constexpr std::string_view kTypedStarts = "~nNtTfF+-.0123456789";
    // An empty value must get past this to become null. A new typed spelling with another first
    // character has to be added to the set, or it stays text.
    if (!value.empty() && kTypedStarts.find(value[0]) == std::string_view::npos) return std::nullopt;
    if (auto node = core_null(value)) return node;
    if (auto node = core_bool(value)) return node;
    // Must come before core_float, which also accepts bare digits and would make "12" a float.
    if (auto node = core_int(value)) return node;
    return core_float(value);
}

Node resolve_plain(std::string_view value) {
    if (auto node = resolve_plain_typed(value)) return std::move(*node);
    return make_text(value);
}

// Nullopt stands both for an unknown type and for content that does not fit, such as "1.5" under
// "int".
std::optional<Node> resolve_tagged(std::string_view type, std::string_view value) {
    if (type == "str") return make_text(value);
    if (type == "null") return core_null(value);
    if (type == "bool") return core_bool(value);
    if (type == "int") return core_int(value);
    if (type != "float") return std::nullopt;
    if (auto node = core_float(value)) return node;
    // An integer written under !!float is that float.
    auto whole = core_int(value);
    // Decimal integers already passed core_float, so what arrives here is octal or hex: "0x1F"
    // gives 31.0.
    if (!whole) return std::nullopt;
    switch (whole->kind) {
        case Node::Kind::Integer: return make_float(static_cast<double>(whole->integer));
        case Node::Kind::Unsigned: return make_float(static_cast<double>(whole->unsigned_integer));
        // Already a Float, from a radix value beyond 64 bits.
        default: return whole;
    }
}

}  // namespace varnel::formats::yaml

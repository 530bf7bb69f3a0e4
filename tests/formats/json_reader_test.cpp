/*
 * Tests a JSON reader that keeps what a plain JSON value loses: the kind of each number, repeated
 * members in their order, and the line and column of keys and values. A successful read gives a
 * tree of SourceValue nodes that can be turned into a plain value with to_json(). A failed read
 * gives an error that json_error_text joins into one message with its position. The tests cover
 * accepted values, positions, refusals and the nesting limit in turn.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "formats/json_reader.h"

using varnel::formats::json_error_text;
using varnel::formats::read_json;
using varnel::formats::SourceValue;
using Kind = SourceValue::Kind;

TEST(JsonReader, ReadsValuesWithTheirKinds) {
    auto v = read_json(
        " \t\r\n[1, -2, 9223372036854775807, 9223372036854775808, 18446744073709551616, -9223372036854775809,"
        " 1.5, 1e-400, true, null, \"a\\u00e9\\ud83d\\ude00\\n\\/\"]\n");
    ASSERT_TRUE(v) << v.error().message;
    const auto& e = v->elements();
    ASSERT_EQ(e.size(), 11u);
    // A whole number takes the first kind that holds it: Integer up to 9223372036854775807,
    // Unsigned from there to the end of 64 bits, and Float beyond. Below the signed range there is
    // no unsigned step, so -9223372036854775809 becomes a Float at once.
    EXPECT_EQ(e[0].kind(), Kind::Integer);
    EXPECT_EQ(e[1].as_integer(), -2);
    EXPECT_EQ(e[2].as_integer(), INT64_MAX);
    EXPECT_EQ(e[3].kind(), Kind::Unsigned);
    EXPECT_EQ(e[3].as_unsigned(), 9223372036854775808ull);
    EXPECT_EQ(e[4].kind(), Kind::Float);
    EXPECT_EQ(e[5].kind(), Kind::Float);
    EXPECT_EQ(e[6].as_float(), 1.5);
    // Underflow is rounded to zero and accepted, while a number too large for a double is refused
    // as out of range.
    EXPECT_EQ(e[7].as_float(), 0.0);
    EXPECT_TRUE(e[8].as_bool());
    EXPECT_TRUE(e[9].is_null());
    EXPECT_EQ(e[10].as_string(), "a\xC3\xA9\xF0\x9F\x98\x80\n/");
    // A tiny number with the smallest 64-bit exponent is zero, not out of range.
    auto tiny = read_json("0.01e-9223372036854775808");
    ASSERT_TRUE(tiny) << tiny.error().message;
    EXPECT_EQ(tiny->as_float(), 0.0);
}

TEST(JsonReader, KeepsEveryMemberInOrderWithPositions) {
    auto v = read_json("{\"b\": 1,\n  \"a\": [],\n  \"b\": {\"\xC3\xA9\": 2}}");
    ASSERT_TRUE(v);
    const auto& m = v->members();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].key, "b");
    EXPECT_EQ(m[1].key, "a");
    EXPECT_EQ(m[2].key, "b");
    EXPECT_EQ(m[1].key_position, (varnel::formats::TextPosition{2, 3}));
    // A value's position is its first character: two spaces, the key with its quotes, the colon
    // and a space put the brace in column 8.
    EXPECT_EQ(m[2].value.position(), (varnel::formats::TextPosition{3, 8}));
    // Columns count characters, not bytes: the "2" stands after a two-byte letter.
    EXPECT_EQ(m[2].value.members()[0].value.position(), (varnel::formats::TextPosition{3, 14}));
    // Column 16 is the closing brace itself, not the place after it.
    EXPECT_EQ(v->end_position(), (varnel::formats::TextPosition{3, 16}));
    // As a plain value, the later of two equal keys wins.
    EXPECT_EQ(v->to_json().dump(), R"({"a":[],"b":{"é":2}})");
}

TEST(JsonReader, RefusesWithMessageLineAndColumn) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"", "empty text, expected a JSON value at line 1 column 1"},
        {" \n ", "empty text, expected a JSON value at line 2 column 2"},
        {"\xEF\xBB\xBF{}", "byte-order mark before the JSON value at line 1 column 1"},
        {"{} {}", "trailing characters after the JSON value at line 1 column 4"},
        {"{}\nx", "trailing characters after the JSON value at line 2 column 1"},
        {"{\"a\":1,}", "unexpected character '}', expected a string key at line 1 column 8"},
        {"[1,]", "unexpected character ']', expected a value at line 1 column 4"},
        {"[1 2]", "unexpected character '2', expected ',' or ']' at line 1 column 4"},
        {"{\"a\" 1}", "unexpected character '1', expected ':' at line 1 column 6"},
        {"{1:2}", "unexpected character '1', expected a string key at line 1 column 2"},
        {"[tru]", "unexpected character ']', expected the literal true at line 1 column 5"},
        {"{\n  \"a\": nul", "unexpected end of text, expected the literal null at line 2 column 11"},
        {"01", "leading zero in a number at line 1 column 1"},
        {"-", "unexpected end of text, expected a digit at line 1 column 2"},
        {"1.", "unexpected end of text, expected a digit after the decimal point at line 1 column 3"},
        {"[1e400]", "number out of range at line 1 column 2"},
        // Exponents at the edge of a 64-bit integer (found by fuzzing: these read as 0).
        {"1e9223372036854775807", "number out of range at line 1 column 1"},
        {"-10e09223372036854775807", "number out of range at line 1 column 1"},
        {"\"abc", "unexpected end of text inside a string at line 1 column 5"},
        {"\"a\tb\"", "control character U+0009 inside a string at line 1 column 3"},
        {"\"\\x\"", "invalid escape sequence at line 1 column 2"},
        {"\"\\u12\"", "invalid \\u escape at line 1 column 2"},
        {"\"\\ud800\"", "lone surrogate in a \\u escape at line 1 column 2"},
        {"\"\\udc00\\ud800\"", "lone surrogate in a \\u escape at line 1 column 2"},
        {"[\"\xFF\"]", "invalid UTF-8 at line 1 column 3"},
        {"NaN", "unexpected character 'N', expected a value at line 1 column 1"},
    };
    for (const auto& c : cases) {
        auto v = read_json(c.text);
        // Must stop on a value, because error() may only be read from a failed result.
        ASSERT_FALSE(v) << c.text;
        EXPECT_EQ(json_error_text(v.error()), c.error) << c.text;
    }
}

TEST(JsonReader, LimitsNesting) {
    // Writes all openers before all closers, so n is the depth reached. With objects the innermost
    // value is missing and has to be inserted by the caller.
    auto nested = [](std::size_t n, std::string_view open, std::string_view close) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += open;
        for (std::size_t i = 0; i < n; ++i) text += close;
        return text;
    };
    // 127 levels are the most the default limit accepts.
    EXPECT_TRUE(read_json(nested(127, "[", "]")));
    // Objects count like arrays; scalars add no level.
    EXPECT_TRUE(read_json("[" + nested(126, "{\"a\":", "}").insert(126 * 5, "1") + "]"));
    // The opener {"a": is 5 bytes long, so offset 127 * 5 = 635 is just behind the last one, where
    // the scalar belongs. The array around the 127 objects makes 128 levels, one too many.
    EXPECT_FALSE(read_json("[" + nested(127, "{\"a\":", "}").insert(127 * 5, "1") + "]"));
    // The error is raised at the 128th bracket, before any closer is read, hence column 128.
    auto deep = read_json(nested(128, "[", "]"));
    ASSERT_FALSE(deep);
    EXPECT_EQ(json_error_text(deep.error()), "nesting of 128 levels or more at line 1 column 128");
    // A bomb of nesting ends at the limit instead of exhausting the stack.
    EXPECT_FALSE(read_json(std::string(1'000'000, '[')));
    // The limit belongs to the call: with max_depth at 256, the 200 levels that the default would
    // refuse are read.
    EXPECT_TRUE(read_json(nested(200, "[", "]"), {.max_depth = 256}));
}

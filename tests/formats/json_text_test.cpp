/*
 * Pins down the exact text that format_float, the JSON writer and the JSON parser produce. The
 * float cases come first, since the writer's numbers take the same forms. The writer is driven in
 * two ways: json::write turns a finished tree into text, while json::Writer takes begin, key,
 * value and end calls in order and hands over its text through take(). The parser's tests check
 * the value it returns or the error with its line and column, and one writes the parsed value out
 * again to show that the kinds of number survive.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "formats/float_text.h"
#include "formats/json_parse.h"
#include "formats/json_writer.h"

namespace json = varnel::formats::json;
using varnel::formats::format_float;
using Json = nlohmann::json;

TEST(FloatText, ShortestFormsMarkedAsFloats) {
    struct Case {
        double value;
        const char* text;
    };
    // The form depends on the magnitude: 1e15 and 1e-5 are still written out in full, while 1e16
    // and 1e-6 switch to an exponent. Without an exponent a whole number gets ".0", so that 100.0
    // does not turn into the integer 100.
    const Case cases[] = {
        {2.5, "2.5"},
        {100.0, "100.0"},
        {1e3, "1000.0"},
        {1e21, "1e21"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-1.5, "-1.5"},
        {0.1, "0.1"},
        {0.30000000000000004, "0.30000000000000004"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {9223372036854775808.0, "9.223372036854776e18"},
        {1e-5, "0.00001"},
        {1.25e-5, "0.0000125"},
        {1e-6, "1e-6"},
        {1.5e300, "1.5e300"},
        {-2.5e-300, "-2.5e-300"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_float(c.value), c.text) << c.text;
}

TEST(FloatText, ReadsBackAsTheSameValue) {
    // The fixed seed yields the same bit patterns on each run, so a failure can be repeated.
    std::mt19937_64 random(42);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // Random bits with every exponent bit set, about one draw in 2048, are infinities or NaNs
        // and have no decimal form to read back.
        if (!std::isfinite(value)) continue;
        std::string text = format_float(value);
        ASSERT_TRUE(text.find('.') != std::string::npos || text.find('e') != std::string::npos) << text;
        double back = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(ec, std::errc()) << text;
        // from_chars stops without an error at the first character it cannot use, so only the end
        // pointer shows that the whole text was the number.
        ASSERT_EQ(end, text.data() + text.size()) << text;
        // Comparing bytes tells -0.0 from 0.0, which == treats as equal.
        ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
    }
}

TEST(JsonWriter, PrettyAndCompactLayouts) {
    // The keys are given as b, a, c and come out sorted, because nlohmann::json keeps object
    // members in key order.
    Json value = Json::parse(R"({"b": [1, {}, [], {"x": null}], "a": "t", "c": {"d": true}})");
    EXPECT_EQ(json::write(value, json::Layout::Pretty),
              "{\n"
              "  \"a\": \"t\",\n"
              "  \"b\": [\n"
              "    1,\n"
              "    {},\n"
              "    [],\n"
              "    {\n"
              "      \"x\": null\n"
              "    }\n"
              "  ],\n"
              "  \"c\": {\n"
              "    \"d\": true\n"
              "  }\n"
              "}");
    EXPECT_EQ(json::write(value, json::Layout::Compact), R"({"a":"t","b":[1,{},[],{"x":null}],"c":{"d":true}})");
    EXPECT_EQ(json::write(Json::array(), json::Layout::Pretty), "[]");
    EXPECT_EQ(json::write(Json(5), json::Layout::Pretty), "5");
}

TEST(JsonWriter, ScalarsAndEscapes) {
    struct Case {
        Json value;
        const char* text;
    };
    // The mixed string is built with its length, 16, so that the NUL and the "z" after it are
    // kept. In its expected text 0x7F stands in a literal of its own, because a raw string would
    // not read the escape. It is written as it is, and so is "/".
    const Case cases[] = {
        {Json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {Json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
        {Json(1e21), "1e21"},
        {Json(2.0), "2.0"},
        {Json(std::numeric_limits<double>::infinity()), "null"},
        {Json(std::string("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f\0z", 16)), R"("q\"b\\s/\b\f\n\r\t\u0001\u001f)" "\x7f" R"(\u0000z")"},
        {Json("é→😀\u2028"), "\"é→😀\u2028\""},
    };
    for (const auto& c : cases) EXPECT_EQ(json::write(c.value, json::Layout::Compact), c.text);
}

// Runs of plain bytes are skipped eight at a time: every escaped byte at every
// place in and around such a run, next to bytes above 0x7F.
TEST(JsonWriter, EscapesAtEveryPlaceInAString) {
    auto plain = [](std::string_view text) {
        std::string out = "\"";
        for (char ch : text) {
            // Where char is signed, bytes from 0x80 up would be negative and pass for control
            // characters without this cast.
            auto c = static_cast<unsigned char>(ch);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += ch;
            } else if (c == '\n') {
                out += "\\n";
            } else if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += ch;
            }
        }
        return out + "\"";
    };
    // The NUL needs the count form, since a string made from the literal "\0" would be empty.
    const std::string specials[] = {"\"", "\\", "\n", std::string(1, '\0'), "\x1f", "\x01"};
    // Both fillers are longer than two runs of eight. The second holds the neighbours of the
    // escaped bytes: 0x20 just above the controls, "!" and "#" around the quote, "[" and "]"
    // around the backslash.
    const std::string fillers[] = {"abcdefghijklmnopqrs", "\x20\x7f\x80\xff!#[]~ \x21\x5b\x5d\xc3\xa9zzzzzz"};
    for (const auto& filler : fillers) {
        for (std::size_t size = 0; size <= filler.size(); ++size) {
            std::string base = filler.substr(0, size);
            EXPECT_EQ(json::write(Json(base), json::Layout::Compact), plain(base));
            // Going up to and including size also puts the special byte after the last plain one,
            // and into an empty string.
            for (std::size_t at = 0; at <= size; ++at) {
                for (const auto& special : specials) {
                    std::string text = base;
                    text.insert(at, special);
                    std::string out;
                    json::append_string_literal(out, text);
                    EXPECT_EQ(out, plain(text)) << size << " " << at;
                    EXPECT_EQ(json::string_literal_size(text), out.size());
                }
            }
        }
    }
}

TEST(JsonWriter, StreamsMembersInTheOrderGiven) {
    // Unlike a tree, the streaming writer neither sorts nor merges: "b" stays ahead of "a", and
    // the second "b" is written as well.
    json::Writer writer(json::Layout::Pretty);
    writer.begin_object();
    writer.key("b");
    writer.number(1.0);
    writer.key("a");
    writer.begin_array();
    writer.end_array();
    writer.key("b");
    writer.string("again");
    writer.end_object();
    EXPECT_EQ(writer.take(), "{\n  \"b\": 1.0,\n  \"a\": [],\n  \"b\": \"again\"\n}");
}

// With a limit, the text never grows past it: the call that would pass it writes
// nothing and every later call is ignored.
TEST(JsonWriter, StopsBeforeItsLimit) {
    const std::string full = "[\n  \"\\u0001\",\n  \"abc\"\n]";
    // The full text is 23 bytes, and reaching the limit exactly is allowed. At 22 only the closing
    // bracket fails to fit; at 8 the first string already does, as it would bring the text to 12;
    // at 0 not even the opening bracket fits.
    for (std::size_t limit : {full.size(), full.size() - 1, std::size_t{8}, std::size_t{0}}) {
        json::Writer writer(json::Layout::Pretty, limit);
        writer.begin_array();
        writer.string("\x01");
        writer.string("abc");
        writer.end_array();
        EXPECT_EQ(writer.over_limit(), limit < full.size()) << limit;
        EXPECT_LE(writer.size(), limit);
        if (!writer.over_limit()) { EXPECT_EQ(writer.take(), full); }
    }
}

TEST(JsonReader, KeepsNumberKindsAndTheLaterOfRepeatedKeys) {
    // "u" is the largest unsigned 64-bit value and stays an integer; "big" is one more and becomes
    // a float. "e" is a float because of its exponent, though its value is whole.
    auto value = json::parse(R"( {"n": -5, "u": 18446744073709551615, "f": 2.50, "e": 1e2, "big": 18446744073709551616,
                                  "k": 1, "k": 2} )");
    ASSERT_TRUE(value) << value.error();
    EXPECT_TRUE((*value)["n"].is_number_integer());
    EXPECT_TRUE((*value)["u"].is_number_unsigned());
    EXPECT_EQ((*value)["u"].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE((*value)["f"].is_number_float());
    EXPECT_TRUE((*value)["e"].is_number_float());
    EXPECT_TRUE((*value)["big"].is_number_float());
    EXPECT_EQ((*value)["k"], 2);
    EXPECT_EQ(json::write(*value, json::Layout::Compact),
              R"({"big":1.8446744073709552e19,"e":100.0,"f":2.5,"k":2,"n":-5,"u":18446744073709551615})");
}

TEST(JsonReader, RefusesBadDocumentsWithADescription) {
    struct Case {
        std::string text;
        const char* error;
    };
    // Columns count from 1 and point at the character that could not be accepted, or one past the
    // end when the text runs out: the six characters of the unclosed object give column 7. The
    // texts with a NUL carry their length, so what follows it reaches the parser.
    const Case cases[] = {
        {"", "line 1, column 1: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
        {"{\"a\":1} x", "line 1, column 9: syntax error while parsing value - invalid literal; expected end of input"},
        {"[1,]", "line 1, column 4: syntax error while parsing value - unexpected ']'; expected '[', '{', or a literal"},
        {"[1,\n 2,\n x]", "line 3, column 2: syntax error while parsing value - invalid literal"},
        {"1e400", "line 1, column 5: number overflow"},
        {"\"\\ud800\"", "line 1, column 8: syntax error while parsing value - invalid string: surrogate U+D800..U+DBFF "
                       "must be followed by U+DC00..U+DFFF"},
        {"{\"a\":1", "line 1, column 7: syntax error while parsing object - unexpected end of input; expected '}'"},
        // The parser reads a NUL as the end of the text; JSON allows it nowhere unescaped.
        {std::string("[\"a\0\"]", 6), "line 1, column 4: the character U+0000 is not allowed"},
        {std::string("123\0junk", 8), "line 1, column 4: the character U+0000 is not allowed"},
        {std::string("{\"a\": 1}\n\0", 10), "line 2, column 1: the character U+0000 is not allowed"},
    };
    for (const auto& c : cases) {
        auto value = json::parse(c.text);
        ASSERT_FALSE(value) << c.text;
        EXPECT_EQ(value.error(), c.error) << c.text;
    }
}

// The parser's own messages end with the text last read; ours never quote it.
TEST(JsonReader, DescriptionsNeverQuoteTheText) {
    const std::string secret = "ghp_Zq8PSECRETxK2vLm9";
    // Each text breaks off in a different state of the parser: a bare word, an open string, a bad
    // escape, text after the end, a number run into letters, a key without a colon, a half-read
    // literal.
    const std::string texts[] = {
        secret,
        "{\"token\": " + secret + "}",
        "{\"token\": \"" + secret + "}",
        "[\"" + secret + "\\q\"]",
        "{\"a\": 1} " + secret,
        "[1e999" + secret + "]",
        "1" + secret,
        "-" + secret,
        "{\"" + secret + "\" 1}",
        "[tru" + secret + "]",
    };
    for (const auto& text : texts) {
        auto value = json::parse(text);
        ASSERT_FALSE(value) << text;
        // Looking for the middle of the word also catches a message that quotes only a part around
        // it.
        EXPECT_EQ(value.error().find("SECRET"), std::string::npos) << value.error();
        EXPECT_TRUE(value.error().starts_with("line 1, column ")) << value.error();
    }
}

TEST(JsonReader, StopsAtTheNestingLimit) {
    auto nested = [](std::size_t depth, char open, char close) {
        return std::string(depth, open) + std::string(depth, close);
    };
    EXPECT_TRUE(json::parse(nested(json::kMaxDepth, '[', ']')));
    auto too_deep = json::parse(nested(json::kMaxDepth + 1, '[', ']'));
    ASSERT_FALSE(too_deep);
    EXPECT_EQ(too_deep.error(), "nesting deeper than 128 levels");

    std::string objects;
    // The <= makes kMaxDepth + 1 objects, one too many, matching the closing braces added next.
    // This shows that objects count towards the limit as arrays do.
    for (std::size_t i = 0; i <= json::kMaxDepth; ++i) objects += "{\"a\":";
    objects += "1" + std::string(json::kMaxDepth + 1, '}');
    EXPECT_FALSE(json::parse(objects));
    // A deep, unterminated bomb fails fast instead of exhausting anything.
    EXPECT_FALSE(json::parse(std::string(5'000'000, '[')));
}

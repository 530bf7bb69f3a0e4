/*
 * Pins down the results and error texts of the base64 codec and the grammar of decimal numbers.
 * Tables of accepted and refused inputs fix the rules, and round trips through encode and decode
 * cover many lengths and a buffer of several megabytes. Decoding answers either bytes or a
 * message, and number parsing answers either a value or nothing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "formats/base64.h"
#include "formats/number_syntax.h"

namespace b64 = varnel::formats::base64;
using varnel::formats::is_decimal_float;
using varnel::formats::parse_decimal_float;

TEST(Base64, EncodesWithPadding) {
    EXPECT_EQ(b64::encode(""), "");
    EXPECT_EQ(b64::encode("abc"), "YWJj");
    EXPECT_EQ(b64::encode("ab"), "YWI=");
    EXPECT_EQ(b64::encode("a"), "YQ==");
    EXPECT_EQ(b64::encode("\xC3\xA9\xFF"), "w6n/");
}

TEST(Base64, DecodesStrictly) {
    struct Case {
        std::string in;
        bool ok;
        std::string out_or_error;
    };
    // Bad characters are reported before a bad length: the nine bytes with a newline name offset
    // 4, while "YQ===" has only legal symbols and reports length 5. The last symbol must leave its
    // unused bits zero. In "YR==" the R is 17, binary 010001, and its low four bits are not used
    // by the single byte, so it is refused where Q, 010000, passes.
    const Case cases[] = {
        {"", true, ""},
        {"YWJj", true, "abc"},
        {"YWI=", true, "ab"},
        {"YQ==", true, "a"},
        {"w6n/", true, "\xC3\xA9\xFF"},
        {"YQ", false, "invalid length 2"},
        {"YQ=", false, "invalid length 3"},
        {"YWJj=", false, "invalid length 5"},
        {"YQ===", false, "invalid length 5"},
        {"Y===", false, "invalid padding"},
        {"YW=j", false, "invalid character '=' at offset 2"},
        {"====", false, "invalid padding"},
        {"YQ==YQ==", false, "invalid character '=' at offset 2"},
        {"YW J", false, "invalid character U+0020 at offset 2"},
        {"YWJj\nYWJj", false, "invalid character U+000A at offset 4"},
        {"YW\xC3\xA9", false, "invalid character U+00E9 at offset 2"},
        {"\xEF\xBF\xBDYWJ", false, "invalid character U+FFFD at offset 0"},
        {"YW\xFFJ", false, "invalid character byte 0xFF at offset 2"},
        {"YW-_", false, "invalid character '-' at offset 2"},
        {"YR==", false, "invalid last symbol 'R' at offset 1"},
        {"YWK=", false, "invalid last symbol 'K' at offset 2"},
    };
    for (const auto& c : cases) {
        auto r = b64::decode(c.in);
        ASSERT_EQ(r.has_value(), c.ok) << c.in;
        // The last column holds the decoded bytes when ok is set and the error text otherwise.
        EXPECT_EQ(c.ok ? *r : r.error(), c.out_or_error) << c.in;
    }
}

TEST(Base64, RoundTripsEveryByte) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    for (std::size_t n = 0; n < all.size(); ++n) {
        auto enc = b64::encode(all.substr(0, n));
        // Each started group of three bytes takes four symbols: for n = 4, (4 + 2) / 3 * 4 = 8.
        ASSERT_EQ(enc.size(), (n + 2) / 3 * 4);
        EXPECT_EQ(b64::decode(enc).value(), all.substr(0, n));
    }
}

TEST(DecimalFloat, Syntax) {
    // Syntax is judged apart from range, so 1e999 is accepted although no double can hold it.
    for (const char* yes : {"12", "1.", ".5", "3.25", "+1", "-0", "1e3", "1E-3", "2.5e+10", "1e999", "inf", "-Infinity",
                            "NaN", "+nan", "007"}) {
        EXPECT_TRUE(is_decimal_float(yes)) << yes;
    }
    for (const char* no : {"", ".", "+", "1e", "e5", "1.2.3", " 1", "1 ", "0x10", "nan(1)", "1,5", "--1", "1e+",
                           "infinit", "1_000", "\xD9\xA3"}) {
        EXPECT_FALSE(is_decimal_float(no)) << no;
    }
    EXPECT_EQ(parse_decimal_float("2.50"), 2.5);
    EXPECT_EQ(parse_decimal_float("-1e3"), -1000.0);
    // Overflow gives infinity and underflow gives zero; an empty result is kept for text that is
    // not a number.
    EXPECT_TRUE(std::isinf(*parse_decimal_float("1e999")));
    EXPECT_TRUE(std::isinf(*parse_decimal_float("-INF")));
    EXPECT_TRUE(std::isnan(*parse_decimal_float("nan")));
    EXPECT_EQ(parse_decimal_float("1e-999"), 0.0);
    EXPECT_FALSE(parse_decimal_float("x"));
}

TEST(Base64, RoundTripsBuffersOfManyMegabytes) {
    // 5242882 bytes leave a remainder of 1 when divided by 3, hence the two padding signs expected
    // at the end.
    std::string bytes(5 * 1024 * 1024 + 2, '\0');
    std::uint32_t x = 12345;
    // The unsigned product wraps at 32 bits by design. The top byte is taken because the low bits
    // of such a generator repeat after short periods.
    for (char& c : bytes) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
    auto enc = b64::encode(bytes);
    ASSERT_EQ(enc.size(), (bytes.size() + 2) / 3 * 4);
    EXPECT_EQ(enc.substr(enc.size() - 2), "==");
    EXPECT_EQ(b64::decode(enc).value(), bytes);
}

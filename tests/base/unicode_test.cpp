#include "base/unicode.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include "base/lines.h"

namespace unicode = varnel::base::unicode;
namespace lines = varnel::base::lines;

TEST(Unicode, CharacterProperties) {
    for (char32_t cp : {U' ', U'\t', U'\n', U'\u0085', U'\u00A0', U'\u2028', U'\u3000', U'\u202F'})
        EXPECT_TRUE(unicode::is_white_space(cp)) << static_cast<unsigned>(cp);
    for (char32_t cp : {U'a', U'\u200B', U'\uFEFF'}) EXPECT_FALSE(unicode::is_white_space(cp));
    for (char32_t cp : {U'7', U'\u0663', U'\u00B2', U'\u2163', U'\u00BD'}) EXPECT_TRUE(unicode::is_numeric(cp));
    for (char32_t cp : {U'a', U'-', U'.'}) EXPECT_FALSE(unicode::is_numeric(cp));
    EXPECT_TRUE(unicode::is_alphabetic(U'\u00E9'));
    EXPECT_FALSE(unicode::is_alphabetic(U'1'));
}

TEST(Unicode, FullCaseMappingIgnoresTheUserLocale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
    EXPECT_EQ(unicode::to_upper("stra\xC3\x9F" "e"), "STRASSE");
    EXPECT_EQ(unicode::to_lower("TEXT/HTML"), "text/html");
    EXPECT_EQ(unicode::to_lower("\xE2\x84\xAA"), "k");           // KELVIN SIGN
    EXPECT_EQ(unicode::to_lower("I\xC3\x84"), "i\xC3\xA4");      // no dotless i under tr_TR
    EXPECT_EQ(unicode::to_upper("i"), "I");
}

TEST(Lines, SplitsAtLineFeedsWithTheirCarriageReturns) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(lines::split_lines(""), V{});
    EXPECT_EQ(lines::split_lines("a"), V{"a"});
    EXPECT_EQ(lines::split_lines("a\n"), V{"a"});
    EXPECT_EQ(lines::split_lines("a\n\n"), (V{"a", ""}));
    EXPECT_EQ(lines::split_lines("a\r\nb\rc\r"), (V{"a", "b\rc\r"}));
    EXPECT_EQ(lines::split_lines("\n"), V{""});
}

TEST(Lines, TrimsUnicodeWhiteSpace) {
    EXPECT_EQ(lines::trim("\xC2\xA0\xE3\x80\x80 x y\t\n\xE2\x80\xA8"), "x y");
    EXPECT_EQ(lines::trim_end("x\xE2\x80\x8B"), "x\xE2\x80\x8B");  // zero-width space is not white space
    EXPECT_EQ(lines::trim_start("  \xC3\xA9 "), "\xC3\xA9 ");
    EXPECT_EQ(lines::trim(" \t "), "");
    using V = std::vector<std::string_view>;
    EXPECT_EQ(lines::split_whitespace(" a\xC2\xA0" "b  c\n"), (V{"a", "b", "c"}));
}

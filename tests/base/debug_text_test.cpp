/*
 * Checks that `debug_quote` puts text in double quotes and escapes quotes, backslashes and control
 * characters, while a UTF-8 letter passes unchanged.
 */
#include "base/debug_text.h"

#include <gtest/gtest.h>

TEST(DebugQuote, EscapesQuotesBackslashesAndControls) {
    using varnel::base::debug_quote;
    EXPECT_EQ(debug_quote("/home/u/.config/Varnel/config.json"), "\"/home/u/.config/Varnel/config.json\"");
    EXPECT_EQ(debug_quote("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(debug_quote("x\ny\tz\r"), "\"x\\ny\\tz\\r\"");
    // The length is given because the text begins with a NUL.
    EXPECT_EQ(debug_quote(std::string("\0\x1b", 2)), "\"\\0\\u{1b}\"");
    EXPECT_EQ(debug_quote("\xC3\xA9"), "\"\xC3\xA9\"");
    EXPECT_EQ(debug_quote(""), "\"\"");
}

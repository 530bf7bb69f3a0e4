/*
 * Checks how numbers in free text are rewritten with commas between thousands and a point before
 * decimals. One table runs whole texts through the registered transform, a second calls the token
 * and line functions beneath it directly, and the last test looks at the result's other fields and
 * at input without text. Expected values are exact, so text around the numbers and line endings
 * are covered too.
 */
#include <gtest/gtest.h>

#include "run_builtin.h"
#include "transforms/builtin/numbers.h"

using namespace varnel::transforms;
using varnel::testing::run_builtin;
using varnel::testing::text;
using varnel::testing::transform_of;

TEST(NormalizeNumbers, RewritesEachNumberByItsOwnNotation) {
    struct Case {
        const char* in;
        const char* out;
    };
    // When both marks occur, the later one is the decimal mark: 1.234,56 becomes 1,234.56. A
    // single comma with at most two bytes after it is a decimal mark even when nothing follows,
    // hence "2024," gives "2,024.". Two Arabic digits take four bytes, so the comma before them
    // counts as grouping and is dropped. With several points only the first two parts survive, as
    // in 192.168. CRLF becomes LF and one final line ending is dropped, but a lone CR stays.
    const Case cases[] = {
        {"", ""},
        {"no numbers here", "no numbers here"},
        {"Total: 1234567 units", "Total: 1,234,567 units"},
        {"Price 1.234,56 EUR", "Price 1,234.56 EUR"},
        {"3,5 kg", "3.5 kg"},
        {"1,234.56", "1,234.56"},
        {"1.234.567,89", "1,234,567.89"},
        {"12,345,678", "12,345,678"},
        // Commas only: more than two bytes after the last comma, or several commas, mean grouping.
        {"1,23,456", "123,456"},
        {"1,5,7", "157"},
        {"1, 2, 3", "1. 2. 3"},
        {"In 2024, we", "In 2,024. we"},
        {"2024-01-15", "2,024-01-15"},
        {"192.168.1.1", "192.168"},
        {"v1.2.3", "v1.2"},
        {"5...", "5."},
        {"-1234.5", "-1,234.5"},
        {"555-1234", "555-1,234"},
        {"5-3", "5-3"},
        {"--5000", "--5,000"},
        {"-.5", "-.5"},
        {"a-b -x", "a-b -x"},
        {"0001234", "0,001,234"},
        {"3.14159265", "3.14159265"},
        {"a\r\nb\n", "a\nb"},
        {"1000\r\n2000\r\n", "1,000\n2,000"},
        {"x\ry 1000\r", "x\ry 1,000\r"},
        {"\n\n", "\n"},
        // Other scripts: grouped by characters, the comma rule counts bytes.
        {"\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4", "\xD9\xA1,\xD9\xA2\xD9\xA3\xD9\xA4"},
        {"1,\xD9\xA2", "1.\xD9\xA2"},
        {"1,\xD9\xA1\xD9\xA2", "1\xD9\xA1\xD9\xA2"},
        {"x\xC2\xB2\xC2\xB3\xE2\x81\xB4\xE2\x81\xB5", "x\xC2\xB2,\xC2\xB3\xE2\x81\xB4\xE2\x81\xB5"},
        {"\xE2\x85\xA0\xE2\x85\xA1\xE2\x85\xA2\xE2\x85\xA3 \xE2\x80\x94 1\xC2\xBD",
         "\xE2\x85\xA0,\xE2\x85\xA1\xE2\x85\xA2\xE2\x85\xA3 \xE2\x80\x94 1\xC2\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(run_builtin("normalize_numbers", c.in), text(c.out)) << c.in;
}

TEST(NormalizeNumbers, WorkedTokens) {
    struct Case {
        const char* token;
        const char* canonical;
        const char* out;
    };
    // The canonical form has its grouping removed and a point as decimal mark, but surplus points
    // are still there: "5..." stays as it is and is cut to "5." only in the output.
    const Case cases[] = {
        {"1234567", "1234567", "1,234,567"},     {"1,234.56", "1234.56", "1,234.56"},
        {"1.234,56", "1234.56", "1,234.56"},     {"3,5", "3.5", "3.5"},
        {"192.168.1.1", "192.168.1.1", "192.168"}, {"-1234.5", "-1234.5", "-1,234.5"},
        {"2024,", "2024.", "2,024."},            {"5...", "5...", "5."},
    };
    for (const auto& c : cases) {
        // The token function starts from the canonical form and the line function from the raw
        // token; both must arrive at the same output.
        EXPECT_EQ(builtin::normalize_number_token(c.canonical), c.out) << c.canonical;
        EXPECT_EQ(builtin::normalize_numbers_in_line(c.token), c.out) << c.token;
    }
}

TEST(NormalizeNumbers, AnswersPlainTextAndNeedsText) {
    auto result = transform_of("normalize_numbers").execute(ClipboardContent::plain("1000"));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->success);
    EXPECT_EQ(result->content->content_type, ContentType::plain_text());
    EXPECT_FALSE(result->content->html || result->content->image || result->error);
    EXPECT_TRUE(result->warnings.empty());

    // Missing text is an error in the Result itself, not a TransformResult with success set to
    // false.
    auto missing = transform_of("normalize_numbers").execute(ClipboardContent::with_image({1, 2, 3}));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "Transform error: No text content");
}

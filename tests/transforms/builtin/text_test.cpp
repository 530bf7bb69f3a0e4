/*
 * Checks three plain text transforms: the cleaning of typography and blank lines, the packing of
 * words into numbered chunks, and the turning of bullet lines into a numbered checklist. Tables
 * pair an input with its exact output, run either on the function itself or through the registry.
 * Separate tests tell a refusal, for text that leaves nothing to work on, from an error, for
 * content without text.
 */
#include <gtest/gtest.h>

#include "run_builtin.h"
#include "transforms/builtin/text.h"

using namespace varnel::transforms;
using varnel::testing::refusal;
using varnel::testing::run_builtin;
using varnel::testing::run_on_text;
using varnel::testing::text;
using varnel::testing::transform_of;

namespace {

// Holds only input and output, because the transform is fixed within each test.
struct Case {
    std::string input;
    std::string expected;
};

// Joins n copies with single spaces and none at the ends, so the length is n * (word length + 1) -
// 1: 54 times "word" gives 269 bytes.
std::string repeat_words(const std::string& word, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? " " : "") + word;
    return out;
}

}  // namespace

TEST(CleanText, TypographyLinesAndBlankRuns) {
    // Spaces are trimmed at the end of a line but indentation stays, and a tab becomes four spaces
    // wherever it stands. Blank runs shrink to one empty line, and vanish at the start and end of
    // the text.
    const Case cases[] = {
        {"", ""},
        {"\n\n  \n", ""},
        {"\u201CHi\u201D \u2014 it\u2019s\u2026", "\"Hi\" -- it's..."},
        {"\u201A\u201E\u2032\u2033\u2013|\u00A0\u202F\u2003\u2002\u2009|", "'\"'\"-|     |"},
        // Other spaces of the Unicode set stay inside a line.
        {"a\u2001b\u200Ac\u3000d", "a\u2001b\u200Ac\u3000d"},
        {"a\u3000\nb\u0085\nc\u2028", "a\nb\nc"},
        {"a\r\n\r\n\r\nb", "a\n\nb"},
        {"a\rb", "a\nb"},
        {"  \n\n a  \n\n\n\nb\n\n", " a\n\nb"},
        {"x\ty", "x    y"},
        {"\tx \t\n", "    x"},
        {"one\n\n\n\ntwo\n \t \nthree", "one\n\ntwo\n\nthree"},
    };
    for (const auto& c : cases) EXPECT_EQ(builtin::clean_text(c.input), c.expected) << c.input;
}

TEST(CleanText, AnswersPlainTextAndNeedsText) {
    auto result = run_on_text("clean_text", "a  ");
    ASSERT_TRUE(result && result->success);
    EXPECT_EQ(result->content->content_type, ContentType::plain_text());
    EXPECT_EQ(result->content->text, "a");
    EXPECT_FALSE(result->content->html);
    EXPECT_TRUE(result->warnings.empty());

    // HTML alone is not converted into text; the transform reports an error.
    auto no_text = transform_of("clean_text").execute(ClipboardContent::with_html("<p>x</p>", std::nullopt));
    ASSERT_FALSE(no_text);
    EXPECT_EQ(no_text.error().display(), "Transform error: No text content");
}

TEST(ThreadSplitter, PacksWordsIntoChunksOf270Bytes) {
    const std::string w54 = repeat_words("word", 54);  // 269 bytes
    ASSERT_EQ(w54.size(), 269u);
    // 134 + 1 + 135 bytes fill a chunk exactly; one more byte moves the second word into a new
    // chunk.
    const std::string exactly_270 = std::string(134, 'a') + " " + std::string(135, 'b');
    // 100 characters of three bytes each make 300 bytes, over the limit, yet a single word is
    // never cut.
    const std::string three_byte_word = [] {
        std::string s;
        for (int i = 0; i < 100; ++i) s += "\u20AC";
        return s;
    }();
    // The counter appears only when there are several chunks, and its own bytes are not counted:
    // "(1/2) " before 269 bytes makes 275. An overlong word stands alone in its chunk.
    const Case cases[] = {
        {"  hello \n\n world\t ", "hello world"},
        {"a\u00A0b\u3000c", "a b c"},
        {w54, w54},
        {repeat_words("word", 55), "(1/2) " + w54 + "\n\n---\n\n(2/2) word"},
        {exactly_270, exactly_270},
        {exactly_270 + "b", "(1/2) " + std::string(134, 'a') + "\n\n---\n\n(2/2) " + std::string(136, 'b')},
        {three_byte_word, three_byte_word},
        {std::string(300, 'x') + " y", "(1/2) " + std::string(300, 'x') + "\n\n---\n\n(2/2) y"},
        {repeat_words(std::string(200, 'z'), 3),
         "(1/3) " + std::string(200, 'z') + "\n\n---\n\n(2/3) " + std::string(200, 'z') + "\n\n---\n\n(3/3) " +
             std::string(200, 'z')},
    };
    for (const auto& c : cases) EXPECT_EQ(run_builtin("thread_splitter", c.input), text(c.expected));
}

TEST(ThreadSplitter, RefusesTextWithoutWords) {
    // The no-break space counts as white space here too, so the second input has no words.
    for (std::string input : {"", " \n\r\n\t \u00A0"}) {
        EXPECT_EQ(run_builtin("thread_splitter", input), refusal("No content to split")) << input;
    }
}

TEST(BulletsToActions, MarkersAreStrippedInFixedOrder) {
    const std::string footer = "\n\n---\nAssignee: @\nDue: YYYY-MM-DD";
    // Items are numbered after empty ones are dropped, so "real" is item 1. Leading digits go even
    // without a dot, which turns "3D model" into "D model", and Unicode numerals count as digits.
    // A second marker after a space survives: "1. - x" keeps its dash and "- 1. x" its number.
    const Case cases[] = {
        {"- Buy milk\n* Call Bob\n1. Send report\n2) Review\n\u2022 Plan",
         "# Action Items\n\n1. [ ] Buy milk\n2. [ ] Call Bob\n3. [ ] Send report\n4. [ ] Review\n5. [ ] Plan"},
        {"Plain line", "# Action Items\n\n1. [ ] Plain line"},
        {"-\n1.\n\u2022\n\n  \u25AA\u25E6*-  \n- real", "# Action Items\n\n1. [ ] real"},
        {"2024 budget\n3D model", "# Action Items\n\n1. [ ] budget\n2. [ ] D model"},
        {"1. - x\n- 1. x", "# Action Items\n\n1. [ ] - x\n2. [ ] 1. x"},
        {"\u00B2x\n\u2163. y\n\u0663) z", "# Action Items\n\n1. [ ] x\n2. [ ] y\n3. [ ] z"},
        {"12.) twelve\n(a) kept", "# Action Items\n\n1. [ ] twelve\n2. [ ] (a) kept"},
        {"  * indented  \r\n- crlf\r\n", "# Action Items\n\n1. [ ] indented\n2. [ ] crlf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run_builtin("bullets_to_actions", c.input), text(c.expected + footer));
    }
}

TEST(BulletsToActions, RefusesWhenNoItemRemains) {
    // The last input has lines, but each is a bare marker and is empty once stripped.
    for (std::string input : {"", "\n \n\t", "-\n1.\n\u2022"}) {
        EXPECT_EQ(run_builtin("bullets_to_actions", input), refusal("No bullet points found to convert")) << input;
    }
}

TEST(TextTransforms, NeedText) {
    for (std::string id : {"thread_splitter", "bullets_to_actions"}) {
        auto result = transform_of(id).execute(ClipboardContent::with_image({1, 2}));
        ASSERT_FALSE(result) << id;
        EXPECT_EQ(result.error().display(), "Transform error: No text content");
    }
}

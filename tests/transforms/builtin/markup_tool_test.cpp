// The transforms through the developer tool, with the texts users paste.
#include <gtest/gtest.h>

#include "common/run_tool.h"

using varnel::testing::run_transform;

namespace {

// A row gives the transform's id, its input and the exact text expected back. Rows that leave out
// status expect exit status 0, so their out is compared with standard output.
struct ToolCase {
    std::string id;
    std::string input;
    std::string out;  // --raw output, or the error line when status is 1
    int status = 0;
};

// Here n counts copies, not bytes, and zero or less gives an empty string. For example, 55 copies
// of "word " make 275 bytes with a trailing space.
std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

const std::string kReplacement = "\xEF\xBF\xBD";

}  // namespace

// In the long thread_splitter row the first part holds 54 words, 269 characters or 275 with its
// "(1/2) " prefix, and the 55th word moves to a second part. The two .btn rows show that layout
// matters to css_to_tailwind: color: red converts on a line of its own but not inside a one-line
// rule.
TEST(MarkupTransformsTool, RawOutputs) {
    const ToolCase cases[] = {
        {"html_to_markdown", "<h1>Hi</h1><p>a <em>b</em></p>", "# Hi\n\na *b*"},
        {"html_to_markdown", "hello", "Content does not appear to be HTML\n", 1},
        {"markdown_to_html", "~~gone~~", "<p><del>gone</del></p>\n"},
        {"paste_plain_text", "<p>Hello</p><P>World</P>", "Hello\nWorld"},
        {"paste_plain_text", "  plain  ", "  plain  "},
        {"html_to_jsx", "<img class=\"a\" style=\"margin-top: 0\">",
         "<img className=\"a\" style={{marginTop: \"0\"}} />"},
        {"css_to_tailwind", ".btn {\n  color: red;\n  padding: 8px;\n  margin-top: 1rem;\n}", "text-red-500 p-2 mt-4"},
        {"css_to_tailwind", ".btn { color: red; }", "No CSS properties could be converted to Tailwind\n", 1},
        {"clean_text", "\u201CHi\u201D \u2014 it\u2019s\u2026\r\n\r\n\r\nx\ty  ", "\"Hi\" -- it's...\n\nx    y"},
        {"thread_splitter", repeat("word ", 55), "(1/2) " + repeat("word ", 53) + "word\n\n---\n\n(2/2) word"},
        {"thread_splitter", " \n ", "No content to split\n", 1},
        {"bullets_to_actions", "- a\n2) b",
         "# Action Items\n\n1. [ ] a\n2. [ ] b\n\n---\nAssignee: @\nDue: YYYY-MM-DD"},
        {"bullets_to_actions", "\n-\n", "No bullet points found to convert\n", 1},
    };
    for (const auto& c : cases) {
        auto run = run_transform(c.id, c.input, true);
        EXPECT_EQ(run.status, c.status) << c.id << ": " << run.err;
        // The expected status picks the stream, so a row that should fail is checked against
        // standard error and its standard output is not compared.
        EXPECT_EQ(c.status == 0 ? run.out : run.err, c.out) << c.id;
    }
}

// Without the third argument the tool prints the whole outcome as one line of JSON, so these
// checks also fix the key order, the nulls and the final newline.
TEST(MarkupTransformsTool, OutcomeRecords) {
    auto run = run_transform("markdown_to_html", "*a*");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "{\"success\":true,\"content\":{\"content_type\":\"Html\",\"text\":\"*a*\","
              "\"html\":\"<p><em>a</em></p>\\n\"},"
              "\"error\":null,\"warnings\":[]}\n");
    // A partial conversion still succeeds: gap: 4px becomes gap-1, while the declaration that has
    // no match is reported as a warning.
    run = run_transform("css_to_tailwind", ".x {\n  color: navy;\n  gap: 4px;\n}");
    EXPECT_EQ(run.out,
              "{\"success\":true,\"content\":{\"content_type\":\"PlainText\",\"text\":\"gap-1\",\"html\":null},"
              "\"error\":null,\"warnings\":[\"Could not convert: color = navy\"]}\n");
    run = run_transform("css_to_tailwind", "@media print {\n  float: left;\n}");
    EXPECT_EQ(run.out,
              "{\"success\":false,\"content\":null,\"error\":\"No CSS properties could be converted to Tailwind\","
              "\"warnings\":[]}\n");
}

// Invalid UTF-8 is repaired where the text enters; the transforms work on the repaired text.
TEST(MarkupTransformsTool, RepairedInput) {
    // A cut-off sequence becomes one replacement character, not one for each byte: E2 82 at the
    // end of the Markdown row gives a single EF BF BD.
    const ToolCase cases[] = {
        {"html_to_markdown", "<p>\xFF a \xC3</p>", kReplacement + " a " + kReplacement},
        {"markdown_to_html", "\xFF*a*\xE2\x82", "<p>" + kReplacement + "<em>a</em>" + kReplacement + "</p>\n"},
        {"paste_plain_text", "<p>\xFF</p>", kReplacement},
        {"html_to_jsx", "<img src='\xFF'>", "<img src='" + kReplacement + "' />"},
        {"css_to_tailwind", ".x {\n  color: #\xFF;\n}", "text-[#" + kReplacement + "]"},
        {"clean_text", "a\xE2\x80 \n", "a" + kReplacement},
        {"thread_splitter", "\xFF \xFE", kReplacement + " " + kReplacement},
        {"bullets_to_actions", "- \xFF",
         "# Action Items\n\n1. [ ] " + kReplacement + "\n\n---\nAssignee: @\nDue: YYYY-MM-DD"},
    };
    for (const auto& c : cases) {
        auto run = run_transform(c.id, c.input, true);
        EXPECT_EQ(run.status, 0) << c.id << ": " << run.err;
        EXPECT_EQ(run.out, c.out) << c.id;
    }
}

// Deep nesting neither crashes nor hangs the tool.
TEST(MarkupTransformsTool, DeeplyNestedHtml) {
    // This opens 200,000 elements inside one another, about 2.4 MB of markup around a single word.
    const std::string deep = repeat("<div><span>", 100000) + "inside" + repeat("</span></div>", 100000);
    auto run = run_transform("html_to_markdown", deep, true);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "inside");
    run = run_transform("paste_plain_text", deep, true);
    EXPECT_EQ(run.out, "inside");
    // Only the end of the paragraph is searched for, so the test does not fix how many quote
    // levels the output keeps.
    run = run_transform("markdown_to_html", repeat(">", 100000) + " q", true);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("q</p>"), std::string::npos);
}

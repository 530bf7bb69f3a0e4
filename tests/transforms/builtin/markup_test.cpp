/*
 * Checks the transforms that turn HTML into plain text or Markdown and Markdown into HTML. Tables
 * fix the exact output, including which field of the clipboard content is read and whether missing
 * input gives a failed outcome or an error result. The in-place HTML stripper is also compared on
 * random texts with a plain step-by-step version. The Markdown renderer gets further tests for
 * large documents, for texts it must refuse, and for several threads rendering at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include "base/lines.h"
#include "run_builtin.h"
#include "transforms/builtin/html_strip.h"
#include "transforms/builtin/markdown_render.h"
#include "transforms/builtin/markup.h"

using namespace varnel::transforms;
using varnel::testing::check;
using varnel::testing::refusal;
using varnel::testing::run_on_text;
using varnel::testing::text;
using varnel::testing::transform_of;

namespace {

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

TEST(StripHtmlToText, Table) {
    // Only the all-lower and all-upper spellings of a tag break the line: <Br> is dropped like any
    // other tag and joins its neighbours. A bare < opens a tag that runs to the end if no >
    // follows, so "a < b" leaves "a". A script opener without an end tag loses just the tag and
    // keeps its body. U+0130 would grow from two bytes to three under full Unicode lower-casing,
    // so its row checks that the cut still falls in the right place.
    const std::pair<std::string, std::string> cases[] = {
        {"<p>Hello</p><p>World</p>", "Hello\nWorld"},
        {"<P>Hello</P><P>World</P>", "Hello\nWorld"},
        {"Hello<Br>World", "HelloWorld"},
        {"a<br>b<br/>c<BR />d<BR>e", "a\nb\nc\nd\ne"},
        {"<div>a</div><li>b</li><tr><td>c</td></tr>", "a\nb\nc"},
        {"<SCRIPT>x()</Script>Hi", "Hi"},
        {"\u0130<SCRIPT>x()</Script>Hi", "\u0130Hi"},
        {"<script>x()", "x()"},
        {"a<script>1</script>b<style>p{}</StyLe>c<script type=x>2</SCRIPT>d", "abcd"},
        // A cut can join the text around it into a new opener, which is cut in turn.
        {"<scr<script>x</script>ipt>y</script>z", "z"},
        {"</script><script>x", "x"},
        {"5 > 3", "5  3"},
        {"a < b", "a"},
        {"a<b", "a"},
        {"&nbsp;x&nbsp;", "x"},
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"&lt;&gt;&quot;&#39;&apos;&copy;&#40;&amp", "<>\"''&copy;&#40;&amp"},
        // Each entity is decoded once: the ampersand a decoding yields starts nothing.
        {"&amp;lt; &amp;amp; &amp;nbsp;", "&lt; &amp; &nbsp;"},
        {"  <b> x </b>  \r\n\n \u3000 \n  y ", "x\ny"},
        {"", ""},
    };
    for (const auto& [html, text] : cases) EXPECT_EQ(builtin::strip_html_to_text(html), text) << html;
}

// The stripper works in place in a few combined passes; it must agree with the
// steps taken one after another over the whole text.
TEST(StripHtmlToText, CombinedPassesMatchTheStepsInTurn) {
    using namespace varnel::base;
    auto in_turn = [](std::string text) {
        for (auto [open, close] : {std::pair{"<script", "</script>"}, std::pair{"<style", "</style>"}}) {
            // Starts over after each cut, because the joined text may hold a new opener:
            // <scr<script>x</script>ipt>y</script>z first becomes <script>y</script>z and then z.
            while (true) {
                // ASCII lower-casing changes no lengths, so positions found in the copy are valid
                // in text.
                std::string lower = lines::lower_ascii(text);
                std::size_t start = lower.find(open);
                // The end tag is searched from the opener onward, so one that stands before it
                // does not count. Without an opener, end is npos too and the loop stops.
                std::size_t end = start == std::string::npos ? start : lower.find(close, start);
                if (end == std::string::npos) break;
                text.erase(start, end + std::string_view(close).size() - start);
            }
        }
        // These must become line breaks before the next step drops all tags, or the paragraphs
        // would run together.
        for (const char* tag : {"</p>", "</P>", "</div>", "</DIV>", "</li>", "</LI>", "</tr>", "</TR>", "<br>", "<BR>",
                                "<br/>", "<BR/>", "<br />", "<BR />"}) {
            text = lines::replace_all(text, tag, "\n");
        }
        std::string untagged;
        bool in_tag = false;
        for (char c : text) {
            if (c == '<') in_tag = true;
            else if (c == '>') in_tag = false;
            else if (!in_tag) untagged += c;
        }
        // Decoding comes after the tags are gone, so a < made from &lt; is kept as text and opens
        // no tag.
        const std::pair<std::string_view, char> entities[] = {{"&nbsp;", ' '}, {"&amp;", '&'},  {"&lt;", '<'},
                                                              {"&gt;", '>'},   {"&quot;", '"'}, {"&#39;", '\''},
                                                              {"&apos;", '\''}};
        std::string decoded;
        // Reads untagged and writes to decoded, so output is not read again: &amp;lt; gives &lt;
        // and stops there.
        for (std::size_t i = 0; i < untagged.size();) {
            auto hit = std::find_if(std::begin(entities), std::end(entities),
                                    [&](const auto& e) { return std::string_view(untagged).substr(i).starts_with(e.first); });
            if (hit == std::end(entities)) {
                decoded += untagged[i++];
            } else {
                decoded += hit->second;
                i += hit->first.size();
            }
        }
        // Holds views into decoded, which therefore has to stay unchanged until the join.
        std::vector<std::string_view> kept;
        for (std::string_view line : lines::split_lines(decoded)) {
            if (!lines::trim(line).empty()) kept.push_back(lines::trim(line));
        }
        return lines::join(kept, "\n");
    };
    // Includes halves such as <scr and ipt>, or & and amp;, so that tags and entities also arise
    // where pieces meet or where a cut joins them.
    const std::string pieces[] = {"<script", "</script>", "<SCRIPT", "</Script>", "<scr", "ipt>", "<style", "</style>",
                                  "<StYlE>", "</STYLE>", "</p>", "</P>", "</div>", "</DIV>", "</Li>", "</li>", "</TR>",
                                  "<br>", "<br/>", "<br />", "<BR />", "<Br>", "<b>", "<", ">", "&nbsp;", "&amp;",
                                  "&lt;", "&gt;", "&quot;", "&#39;", "&apos;", "&", "amp;", "x", " ", "\t", "\n",
                                  "\r\n", "\u00A0", "\u3000", "\u00E9"};
    std::mt19937 rng(77);
    for (int i = 0; i < 20000; ++i) {
        std::string html;
        for (std::size_t k = rng() % 16; k > 0; --k) html += pieces[rng() % std::size(pieces)];
        ASSERT_EQ(builtin::strip_html_to_text(html), in_turn(html)) << html;
    }
}

TEST(PasteAsPlainText, ChoosesItsSource) {
    const auto& paste = transform_of("paste_plain_text");
    auto result = paste.execute(ClipboardContent::with_html("<p>from html</p>", "<p>from text</p>"));
    ASSERT_TRUE(result && result->success);
    EXPECT_EQ(result->content->text, "from html");
    EXPECT_EQ(result->content->content_type, ContentType::plain_text());

    // Text that does not pass as HTML keeps its outer spaces and final newline. Once it passes, it
    // goes through the stripper: each </p> ends a line, &amp; is decoded, and the blanks around
    // the lines are lost.
    check({
        {"paste_plain_text", "  plain  \n", text("  plain  \n")},
        {"paste_plain_text", " <p>a</p> <p>b &amp; c</p> ", text("a\nb & c")},
        // Not HTML by the test (no end tag), so the text stays as it is.
        {"paste_plain_text", "<b>bold", text("<b>bold")},
    });

    auto none = paste.execute(ClipboardContent::with_image({1}));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->success);
    EXPECT_EQ(none->error, "No content to transform");
}

TEST(MarkdownToHtml, RendersWithTheFourExtensions) {
    // The first row is core Markdown; the next four cover strikethrough, tables, task lists and
    // footnotes in turn.
    const std::pair<std::string, std::string> cases[] = {
        {"# Hello World\n\nThis is a **test** paragraph.",
         "<h1>Hello World</h1>\n<p>This is a <strong>test</strong> paragraph.</p>\n"},
        {"~~gone~~", "<p><del>gone</del></p>\n"},
        {"| a | b |\n|---|:-:|\n| 1 | 2 |",
         "<table>\n<thead>\n<tr>\n<th>a</th>\n<th align=\"center\">b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n"
         "<td>1</td>\n<td align=\"center\">2</td>\n</tr>\n</tbody>\n</table>\n"},
        {"- [x] done\n- [ ] todo",
         "<ul>\n<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> done</li>\n"
         "<li><input type=\"checkbox\" disabled=\"\" /> todo</li>\n</ul>\n"},
        {"Note[^1].\n\n[^1]: Here.",
         "<p>Note<sup class=\"footnote-ref\"><a href=\"#fn-1\" id=\"fnref-1\" data-footnote-ref>1</a></sup>.</p>\n"
         "<section class=\"footnotes\" data-footnotes>\n<ol>\n<li id=\"fn-1\">\n<p>Here. <a href=\"#fnref-1\" "
         "class=\"footnote-backref\" data-footnote-backref aria-label=\"Back to content\">\u21A9</a></p>\n</li>\n"
         "</ol>\n</section>\n"},
        // No smart punctuation, no autolinks, raw HTML passes through unfiltered.
        {"\"q\" 'a' -- ...", "<p>&quot;q&quot; 'a' -- ...</p>\n"},
        {"www.example.com", "<p>www.example.com</p>\n"},
        {"<div>raw</div>\n\n<title>t</title>", "<div>raw</div>\n<title>t</title>\n"},
        {"", ""},
    };
    for (const auto& [markdown, html] : cases) {
        auto result = run_on_text("markdown_to_html", markdown);
        ASSERT_TRUE(result && result->success) << markdown;
        EXPECT_EQ(result->content->content_type, ContentType::html());
        // The Markdown source stays in the text field, and the rendering is added beside it as
        // html.
        EXPECT_EQ(result->content->text, markdown);
        EXPECT_EQ(result->content->html, html) << markdown;
        EXPECT_TRUE(result->warnings.empty());
    }
}

// A large document spans many of the renderer's memory blocks, whose memory is
// taken as already zeroed: it must render as its independent pieces do one by one.
TEST(MarkdownToHtml, LargeDocumentRendersAsItsPieces) {
    // Ends with a blank line and has no footnotes or link reference definitions, so no block or
    // name reaches into the next copy. Only then does rendering the copies together equal
    // repeating one rendering.
    const std::string piece =
        "# Title *a* ~~b~~\n\n| h | i |\n|---|--:|\n| 1 | `2` |\n\n- [x] done\n- [ ] <b>todo</b>\n\n"
        "> quote with [link](http://x.y \"t\")\n\n```c\nint x;\n```\n\nText &amp; more_text_\n\n";
    const std::string one = varnel::transforms::builtin::render_markdown_html(piece);
    const int copies = 4000;  // about 500 kB, a few of the arena's blocks
    EXPECT_EQ(varnel::transforms::builtin::render_markdown_html(repeat(piece, copies)), repeat(one, copies));
}

TEST(MarkdownToHtml, NeedsText) {
    // The content has html but no text. Unlike the transforms that read either field, this one
    // then answers with an error result instead of a failed outcome.
    auto result = transform_of("markdown_to_html").execute(ClipboardContent::with_html("<p>x</p>", std::nullopt));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), "Transform error: No text content");
}

// Inputs on the renderer's quadratic paths are refused; ordinary texts with the same
// constructs are not.
TEST(MarkdownToHtml, RefusesTextsTheRendererCannotFinishInTime) {
    // None of the openers in the first two texts is ever closed, so a search for the end from each
    // one runs through all the rest: 200000 openers in 800000 bytes for the first. The third has a
    // header of two columns above 100 rows of 3000 cells each.
    const std::string refused[] = {
        repeat("a <?", 200000),
        repeat("a <![CDATA[", 100000),
        "|a|b|\n|-|-|\n" + repeat(repeat("|x", 3000) + "|\n", 100),
    };
    for (const auto& text : refused) {
        EXPECT_FALSE(builtin::markdown_render_is_bounded(text)) << text.substr(0, 40);
        auto result = run_on_text("markdown_to_html", text);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->success);
        EXPECT_EQ(result->error, "Markdown is too complex to render");
    }
    // Near neighbours of the refused texts. The unclosed openers here sit in code blocks or in
    // short paragraphs that end at a blank line, the long run of pipes has no delimiter row and so
    // is no table, and in the last text each opener is closed at once.
    const std::string accepted[] = {
        repeat("Some PHP:\n\n```php\n<?php echo 1;\n```\n\nand text <? here.\n\n", 5000),
        repeat("| a | b | c | d | e | f | g | h |\n", 100000),
        repeat("a <? b ?> ", 100000),
    };
    for (const auto& text : accepted) EXPECT_TRUE(builtin::markdown_render_is_bounded(text)) << text.substr(0, 40);
}

TEST(HtmlToMarkdown, ChoosesItsSource) {
    const auto& convert = transform_of("html_to_markdown");
    auto result = convert.execute(ClipboardContent::with_html("<h1>From html</h1>", "ignored text"));
    ASSERT_TRUE(result && result->success);
    EXPECT_EQ(result->content->text, "# From html");
    EXPECT_EQ(result->content->content_type, ContentType::plain_text());
    EXPECT_FALSE(result->content->html);

    // A doctype alone counts as HTML and converts to empty text, which is a success. A start tag
    // without an end tag does not count and is refused.
    check({
        {"html_to_markdown", "  <p>a <b>b</b></p>  ", text("a **b**")},
        {"html_to_markdown", "<!DOCTYPE html>", text("")},
        {"html_to_markdown", "hello", refusal("Content does not appear to be HTML")},
        {"html_to_markdown", "<div>", refusal("Content does not appear to be HTML")},
    });
    auto none = convert.execute(ClipboardContent::with_image({1}));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->error, "No content to transform");
}

TEST(HtmlToMarkdown, TidiesTheConvertedText) {
    // Space at the end of each line goes, including a carriage return and a no-break space, and so
    // does all space around the whole text. Blank lines inside and the indent of a later line are
    // kept, as " c" shows.
    const std::pair<std::string, std::string> cases[] = {
        {"\n\n  a  \nb\t\r\n\n\n c \u00A0\n\n", "a\nb\n\n\n c"},
        {"x  \n  \ny", "x\n\ny"},
        {"", ""},
    };
    for (const auto& [markdown, tidy] : cases) EXPECT_EQ(builtin::tidy_markdown(markdown), tidy);
}

// Hotkey presses run at once on several threads; the Markdown library keeps some
// parse state process-wide, and renders must still not disturb each other.
TEST(MarkdownToHtml, ConcurrentRendersAreIndependent) {
    std::vector<std::string> docs;
    for (int i = 0; i < 8; ++i) {
        std::string doc;
        // The number in the heading differs per document, so output that strays from one render
        // into another shows up as a mismatch.
        for (int j = 0; j < 300; ++j) doc += "# T" + std::to_string(i) + "\n\n| a | b |\n|---|---|\n| " + std::to_string(j) + " | ~~x~~ |\n\n- [x] done\n\n";
        docs.push_back(doc);
    }
    // Rendered one by one before any thread starts, as the answers to compare with.
    std::vector<std::string> expected;
    for (const auto& d : docs) expected.push_back(varnel::transforms::builtin::render_markdown_html(d));
    std::vector<std::thread> threads;
    // Sized in advance with one slot per thread, so no two threads write the same element and no
    // lock is needed.
    std::vector<int> mismatches(docs.size(), 0);
    for (std::size_t i = 0; i < docs.size(); ++i) {
        // The index is copied because the loop goes on changing it while the thread runs. The
        // vectors are shared by reference and must outlive the threads.
        threads.emplace_back([&, i] {
            for (int round = 0; round < 5; ++round) {
                if (varnel::transforms::builtin::render_markdown_html(docs[i]) != expected[i]) ++mismatches[i];
            }
        });
    }
    // All threads must be joined before the counts are read, and destroying a std::thread that is
    // still joinable would end the program.
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < docs.size(); ++i) EXPECT_EQ(mismatches[i], 0) << i;
    // If the documents all rendered alike, mixed-up output could pass the checks above.
    EXPECT_NE(expected[0], expected[1]);
}

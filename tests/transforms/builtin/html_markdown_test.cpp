/*
 * Checks the conversion of HTML to Markdown and the steps that keep the parser's work small. The
 * table tests send HTML through conversion and tidying and compare the exact Markdown, while
 * another test renders the Markdown back to HTML and compares the visible text. Preparation and
 * nesting limits are tested both by their own output and by their effect on the result: ordinary
 * pages must keep their tags, and extreme ones must give a shallow tree. The arena tests call its
 * allocator directly and check alignment, separation, reuse and memory cost.
 */
#include <gtest/gtest.h>
#include <gumbo.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/lines.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "common/files.h"
#include "transforms/builtin/html_markdown.h"
#include "transforms/builtin/html_nesting.h"
#include "transforms/builtin/html_strip.h"
#include "transforms/builtin/markdown_render.h"
#include "transforms/builtin/markup.h"
#include "transforms/builtin/parse_arena.h"

using namespace varnel::transforms::builtin;

using varnel::testing::read_file;
using varnel::testing::fixture_text;

namespace {

// Expected strings in the tables describe the result of both steps, so a change in either the
// converter or the tidying can break them.
std::string markdown(std::string_view html) { return tidy_markdown(convert_html_to_markdown(html)); }

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The visible characters of an HTML text, white space left out: what a reader sees.
std::string visible(std::string_view html) {
    // Tags go first, then white space, because rendered Markdown breaks its lines in other places
    // than the source page did.
    std::string text = strip_html_to_text(html), out;
    // Walking by code point also drops white space outside ASCII, and slicing by offset and length
    // copies a multi-byte character whole.
    for (auto item : varnel::base::utf8::CodePoints(text)) {
        if (!varnel::base::unicode::is_white_space(item.cp)) out += text.substr(item.offset, item.length);
    }
    return out;
}

// The depth of the tree the parser builds for `html`.
std::size_t parsed_depth(const std::string& html) {
    // Gumbo's nodes keep pointers into the source buffer, so `html` has to outlive the output.
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    std::size_t deepest = 0;
    // An explicit stack keeps a very deep tree from using up the call stack. The root counts as 1,
    // so a page holding only "x" measures 3: html, body, text. The order of visits does not
    // matter, as only the maximum is kept.
    std::vector<std::pair<const GumboNode*, std::size_t>> stack{{output->root, 1}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        // Only element and template nodes store their data in v.element; for a text node that
        // union member would be the wrong one. The depth is taken before this test, so leaves
        // count as well.
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
        const GumboVector& children = node->v.element.children;
        for (unsigned i = 0; i < children.length; ++i) {
            stack.push_back({static_cast<const GumboNode*>(children.data[i]), depth + 1});
        }
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return deepest;
}

}  // namespace

TEST(HtmlToMarkdownConverter, Blocks) {
    // The cases also fix choices that depend on Markdown's own rules. A nested list that starts at
    // 9 gets a blank line before it, since only a list starting at 1 can interrupt a paragraph. A
    // pre block that contains three backticks gets a fence of four. A br becomes a backslash at
    // the line end, but one at the start or end of a paragraph vanishes, as there is nothing to
    // separate.
    const std::pair<std::string, std::string> cases[] = {
        {"<h1>T</h1><h3>U <b>v</b></h3>", "# T\n\n### U **v**"},
        {"<h2>C#</h2><h4><div>a</div><p>b</p></h4>", "## C\\#\n\n#### a b"},
        {"<p>a</p>\n\n<p>b</p>", "a\n\nb"},
        {"<div>a<p>b</p>c</div>", "a\n\nb\n\nc"},
        {"<p>a<br>b</p>", "a\\\nb"},
        {"<p>a<br><br>b<br></p><p><br>c</p>", "a\\\nb\n\nc"},
        {"<p>a</p><hr><p>b</p>", "a\n\n---\n\nb"},
        {"<ul><li>a</li><li>b<ul><li>c</li></ul></li></ul>", "- a\n- b\n  - c"},
        {"<ol start=\"3\"><li>a</li><li>b</li></ol>", "3. a\n4. b"},
        {"<ul><li>a<ol start=\"9\"><li>x</li></ol></li><li>b<ol><li>y</li></ol></li></ul>",
         "- a\n\n  9. x\n- b\n  1. y"},
        {"<ul><li></li><li>b</li></ul>", "-\n- b"},
        {"<p>a</p><ul><li>b</li></ul><p>c</p>", "a\n\n- b\n\nc"},
        {"<ul><li><input type=\"checkbox\" checked> done</li><li><input type=\"checkbox\"> todo</li></ul>",
         "- [x] done\n- [ ] todo"},
        {"<blockquote><p>a</p><p>b</p></blockquote>", "> a\n>\n> b"},
        {"<blockquote><ol><li>a</li></ol><blockquote>b</blockquote></blockquote>", "> 1. a\n>\n> > b"},
        {"<pre><code class=\"language-js\">let a = `x`;\n</code></pre>", "```js\nlet a = `x`;\n```"},
        {"<pre>a\n```\n  b</pre>", "````\na\n```\n  b\n````"},
        {"<pre class=\"lang-py\"><span>x</span> <b>=</b><br>1</pre>", "```py\nx =\n1\n```"},
        {"<ul><li>a<pre>x\ny</pre></li></ul>", "- a\n\n  ```\n  x\n  y\n  ```"},
        {"<dl><dt>T</dt><dd>D</dd></dl>", "T\n\nD"},
        {"<figure><img src=\"a.png\" alt=\"a\"><figcaption>Cap</figcaption></figure>", "![a](a.png)\n\nCap"},
        {"<p>a</p><script>x</script><style>y</style><noscript>n</noscript><template>t</template><p>z</p>",
         "a\n\nz"},
        {"<p>a<svg><text>t</text></svg><math><mi>m</mi></math>b</p>", "ab"},
    };
    for (const auto& [html, md] : cases) EXPECT_EQ(markdown(html), md) << html;
}

TEST(HtmlToMarkdownConverter, InlineAndEscaping) {
    // Escapes appear only where the character would be read as markup: "_b_" needs them, but the
    // underscores inside snake_case_name cannot open emphasis. "&amp;amp;" is the visible text
    // "&amp;", which would render as "&" without its backslash, while a lone "&" stays. Spaces at
    // the edge of bold text move outside the markers, because "** b **" is not bold. A code span
    // takes more backticks than its content has in a row, with padding spaces when the content
    // begins with one.
    const std::pair<std::string, std::string> cases[] = {
        {"<p>a <b>b</b> <i>c</i> <del>d</del> <code>e</code> <strong>f</strong><em>g</em></p>",
         "a **b** *c* ~~d~~ `e` **f***g*"},
        {"<p><b> b </b>c <b></b>d</p>", "**b** c d"},
        {"<p><b>a <b>b</b> <i>c</i></b></p>", "**a b *c***"},
        {"<p><b><p>x</p></b></p>", "**x**"},  // the parser reopens the bold inside the second paragraph
        {"<b><div>x</div></b>", "x"},
        {"<p>  a \n\t b  </p>", "a b"},
        {"<p>*a* _b_ [c] `d` \\ | ~e~ snake_case_name x_ _y</p>",
         "\\*a\\* \\_b\\_ \\[c\\] \\`d\\` \\\\ \\| \\~e\\~ snake_case_name x\\_ \\_y"},
        {"<p>a &lt;b&gt; &amp;amp; &lt;/i&gt; 1 &lt; 2 &amp; 3</p>", "a \\<b> \\&amp; \\</i> 1 < 2 & 3"},
        {"<p># h</p><p>1. l</p><p>2) l</p><p>- m</p><p>+ p</p><p>= e</p><p>&gt; q</p><p>1x</p>",
         "\\# h\n\n1\\. l\n\n2\\) l\n\n\\- m\n\n\\+ p\n\n\\= e\n\n\\> q\n\n1x"},
        {"<p>x<br>- y</p>", "x\\\n\\- y"},
        {"<p><code>a`b</code> <code>`a</code> <code> c </code>d</p>", "``a`b`` `` `a `` `c` d"},
        {"<p>x<sup>2</sup> H<sub>2</sub>O <kbd>Ctrl</kbd></p>", "x<sup>2</sup> H<sub>2</sub>O `Ctrl`"},
        {"<a href=\"/x y\" title='Say \"hi\"'>link</a>", "[link](/x%20y \"Say \\\"hi\\\"\")"},
        {"<a href=\"https://e.com/a(b)\\c\">t</a>", "[t](https://e.com/a\\(b\\)\\\\c)"},
        {"<a name=\"x\">t</a> <a href=\"\">u</a>", "t u"},
        {"<a href=\"u\"> <div>T</div><div>D</div> </a>", "[T D](u)"},
        {"<a href=\"u\"><img src=\"i.png\" alt=\"[i]\"></a>", "[![\\[i\\]](i.png)](u)"},
        {"<img src=\"a b.png\" alt=\"A\" title=\"T\"><img alt=\"no source\">", "![A](a%20b.png \"T\")"},
        {"<p>caf\u00E9 \u2014 \u201Cq\u201D\u00A0x</p>", "caf\u00E9 \u2014 \u201Cq\u201D\u00A0x"},
    };
    for (const auto& [html, md] : cases) EXPECT_EQ(markdown(html), md) << html;
}

TEST(HtmlToMarkdownConverter, Tables) {
    // The first row becomes the header even if it is made of td cells, since a Markdown table
    // cannot do without one. A row must stay on one line, so a br in a cell is written as a
    // literal <br>, and blocks or inner tables are flattened to words. A pipe is escaped even
    // inside code, where it would still split the cell. A colspan of 3 is filled up with two empty
    // cells.
    const std::pair<std::string, std::string> cases[] = {
        {"<table><tr><th>A</th><th align=\"right\">B</th><th style=\"text-align: center\">C</th></tr>"
         "<tr><td>1</td><td>2|3</td></tr></table>",
         "| A | B | C |\n| --- | ---: | :---: |\n| 1 | 2\\|3 |"},
        {"<table><caption>Cap</caption><tr><td>a<br>b</td><td><code>x|y</code></td></tr></table>",
         "Cap\n\n| a<br>b | `x\\|y` |\n| --- | --- |"},
        {"<table><tr><td colspan=\"3\">w</td></tr><tr><td>1</td><td>2</td><td>3</td></tr></table>",
         "| w |  |  |\n| --- | --- | --- |\n| 1 | 2 | 3 |"},
        {"<table><tr><td><table><tr><td>i</td><td>j</td></tr></table></td><td><p>p</p><ul><li>l</li></ul></td>"
         "</tr></table>",
         "| i j | p l |\n| --- | --- |"},
        {"<table></table><table><tr></tr></table>", ""},
        {"<p>before</p><table><tr><td>x</td></tr></table><p>after</p>", "before\n\n| x |\n| --- |\n\nafter"},
    };
    for (const auto& [html, md] : cases) EXPECT_EQ(markdown(html), md) << html;
}

// What the Markdown shows when rendered must be what the page showed: every escape,
// marker and code span has to come back as the original characters.
TEST(HtmlToMarkdownConverter, RenderedMarkdownShowsTheSameText) {
    for (std::string name : {"page.html", "tricky.html"}) {
        std::string html = fixture_text("markup/" + std::string(name));
        ASSERT_FALSE(html.empty()) << name;
        // The text in the head is not part of the Markdown, so the comparison starts at the body.
        // A fixture needs a lower-case "<body", or substr throws.
        std::string body = html.substr(html.find("<body"));
        std::string md = markdown(html);
        EXPECT_EQ(visible(render_markdown_html(md)), visible(body)) << name;
    }
}

// Lifting text out of the markup and bounding it only make the parser's work smaller.
TEST(HtmlToMarkdownConverter, PreparationKeepsTheResult) {
    // The documents cover places where moving text about could change the parse: line ends in pre,
    // text the parser relocates out of a table, characters it replaces, entities, and elements
    // with their own text rules. The sentinel literal is split before the 0 because the hex escape
    // would otherwise swallow that digit.
    const std::string documents[] = {
        fixture_text("markup/page.html"),
        fixture_text("markup/tricky.html"),
        "<pre>\r\n  first line kept as it is written here\r\nsecond line \r third line after a lone CR</pre>",
        "<table>text that the parser moves out of the table, long enough<tr><td>cell text long enough to be lifted"
        "</td></tr></table>",
        "<p>control \x01 characters \x7F and \xC2\x85 stay where the parser replaces them, long enough</p>",
        "<p>a noncharacter \xEF\xB7\x90 and \xEF\xBF\xBE and \xF4\x8F\xBF\xBF inside a long run of text</p>",
        "<p>entities &amp; &lt; &copy; &#x41; in a long run of text that must not be lifted whole</p>",
        "<frameset><frame>text in a frameset, long enough to be lifted by the preparation</frameset>",
        "<title>a title that is long enough to be lifted</title><textarea>area text long enough here</textarea>",
        "<svg><text>svg text long enough to be lifted by the preparation</text><![CDATA[ cdata text ]]></svg>",
        "<p>a sentinel \xF4\x8F\xBF\xBD""0\xF4\x8F\xBF\xBD in the text turns lifting off for the page</p>",
        repeat("<p>paragraph with <b>bold</b> and plain words enough to lift</p>\n", 200),
    };
    for (const auto& html : documents) {
        // Converter output is compared without tidying, which could hide a difference in blank
        // lines or spacing.
        EXPECT_EQ(convert_html_to_markdown(html, true), convert_html_to_markdown(html, false)) << html.substr(0, 60);
    }
    // The tags take 7 of the 47 bytes, so staying below 40 leaves at most 32 bytes for what stands
    // in place of the 40 lifted characters.
    auto prepared = prepare_html("<p>" + std::string(40, 'x') + "</p>");
    EXPECT_EQ(prepared.lifted.size(), 1u);
    EXPECT_LT(prepared.text.size(), 40u);
}

// The arena finds a freed block's class from its address alone: blocks of every
// class, in slabs and in runs of their own, keep their bytes apart and come back
// to the same class only.
TEST(ParseArena, BlocksOfEveryClassStayApartAndAreReused) {
    ParseArena arena;
    // Each size needs a class of its own. Were two of them to share a last-in, first-out free
    // list, the reuse check below would hand the larger size the block of the smaller, which is
    // freed later.
    const std::size_t sizes[] = {1, 9, 128, 1024, 1025, 4096, 16384, 16385, 100000, std::size_t{3} << 20};
    std::vector<std::pair<unsigned char*, std::size_t>> blocks;
    for (std::size_t round = 0; round < 3; ++round) {
        for (std::size_t size : sizes) {
            auto* block = static_cast<unsigned char*>(ParseArena::allocate(&arena, size));
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % 8, 0u) << size;
            // Each block is filled with its own index, 0 to 29 over the three rounds, so a block
            // that overlaps another destroys bytes with a different value. More than 256 blocks
            // would make the values repeat.
            std::memset(block, static_cast<int>(blocks.size()), size);
            blocks.emplace_back(block, size);
        }
    }
    // The check waits until all blocks are written; done right after each memset it would miss
    // damage from later ones.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        auto [block, size] = blocks[i];
        EXPECT_EQ(std::count(block, block + size, static_cast<unsigned char>(i)), static_cast<long>(size)) << size;
    }
    // Freed in reverse: each size takes back its own last block, not another class's.
    for (auto it = blocks.rbegin(); it != blocks.rbegin() + std::size(sizes); ++it) ParseArena::release(&arena, it->first);
    // Requests come in the order of the releases, largest first. The last round starts at index 30
    // - 10 = 20, so i = 9 expects the 3 MiB block at index 29.
    for (std::size_t i = std::size(sizes); i-- > 0;) {
        void* again = ParseArena::allocate(&arena, sizes[i]);
        EXPECT_EQ(again, blocks[blocks.size() - std::size(sizes) + i].first) << sizes[i];
    }
}

// A large page is millions of small blocks (strings of a few bytes, the parser's
// nodes): each costs its own size rounded to 8, with no header beside it.
TEST(ParseArena, SmallBlocksCostTheirOwnSize) {
    for (std::size_t size : {std::size_t{5}, std::size_t{8}, sizeof(GumboNode)}) {
        // A new arena for each size keeps used_bytes from including the blocks of the size before.
        ParseArena arena;
        const std::size_t count = 200'000;
        for (std::size_t i = 0; i < count; ++i) ParseArena::allocate(&arena, size);
        // Sizes 5 and 8 both round to 8, so 200,000 blocks make 1,600,000 bytes. The limit adds
        // 16,000 and 65,536 to that, whereas a header of 8 bytes per block would add another
        // 1,600,000.
        std::size_t payload = count * ((size + 7) / 8 * 8);
        // Beside the blocks: a header per 64 KiB slab and the last slab's free end.
        EXPECT_LE(arena.used_bytes(), payload + payload / 100 + (64 << 10)) << size;
    }
}

TEST(HtmlNesting, OrdinaryDocumentsKeepTheirTags) {
    // Thousands of these tags have no end tag, yet the tree stays shallow: a new p, li, td or
    // option closes the one before it, and a second a closes the first. The bounding has to follow
    // these implied ends, or it would take a long flat list for a deep one. Repeated identical b
    // elements are also harmless, as the parser keeps at most three of them to reopen.
    const std::string documents[] = {
        fixture_text("markup/page.html"),
        repeat("<p>x", 5000),
        "<ul>" + repeat("<li>x", 5000) + "</ul>",
        "<dl>" + repeat("<dt>t<dd>d", 3000) + "</dl>",
        "<table>" + repeat("<tr><td>x<td>y", 5000) + "</table>",
        "<table>" + repeat("<tr><td><a href=\"/u\">x</td>", 3000) + "</table>",
        "<table>" + repeat("<tbody><tr><td>x", 2000) + "</table>",
        "<select>" + repeat("<option>x", 5000) + "</select>",
        repeat("<p><b>x</p>", 5000),
        repeat("<h1>a<h2>b", 3000),
        repeat("<a href=\"/x\">a", 3000),
        "<svg>" + repeat("<path d=\"M0\"/>", 5000) + "</svg>",
        repeat("<ul><li>", 20) + "x" + repeat("</li></ul>", 20),
        repeat("<table><tr><td>", 30) + "x",
        repeat("<div><span>x</span>", 400) + repeat("</div>", 400),
    };
    for (const auto& html : documents) {
        // Unused attributes may go, but every tag stays.
        std::string bounded = bound_html_nesting(html).value_or(html);
        // The count of "<" stands for the number of tags, and it ignores attributes that were
        // removed.
        EXPECT_EQ(std::count(bounded.begin(), bounded.end(), '<'), std::count(html.begin(), html.end(), '<'))
            << html.substr(0, 60);
    }
}

TEST(HtmlNesting, DeepDocumentsAreBounded) {
    // The inputs reach their depth in different ways. In "<span><div></span>" the end tag is
    // ignored because the open div blocks it, so each repeat adds two levels. Content placed
    // directly in a table is moved in front of it, but the div elements still nest.
    const std::string deep[] = {
        repeat("<div>", 100000) + "x" + repeat("</div>", 100000),
        repeat("<b>", 100000) + "x",
        repeat("<span><div></span>", 50000) + "x",
        [] {
            std::string s;  // formatting elements the parser keeps reopening, all different
            // The differing ids get round the parser's limit of three identical formatting
            // elements, so each b stays on its list and is opened again after the paragraph ends.
            for (int i = 0; i < 20000; ++i) s += "<p><b id=" + std::to_string(i) + "></p>x";
            return s;
        }(),
        repeat("<table><tr><td>", 50000) + "x",
        "<svg>" + repeat("<g>", 100000) + "x",
        "<table>" + repeat("x<div>", 100000),
    };
    for (const auto& html : deep) {
        auto bounded = bound_html_nesting(html);
        ASSERT_TRUE(bounded.has_value()) << html.substr(0, 40);
        // The parser's tree stays within the limit, give or take the elements it adds itself.
        EXPECT_LE(parsed_depth(*bounded), 600u) << html.substr(0, 40) << " depth " << parsed_depth(*bounded);
        // No tag or attribute in these inputs contains an x, so finding one means that text
        // survived the bounding.
        EXPECT_NE(bounded->find('x'), std::string::npos);
    }
    // The text of a page nested far too deep still comes through.
    EXPECT_EQ(markdown(repeat("<div>", 100000) + "deep" + repeat("</div>", 100000)), "deep");
    // The output holds 32 quote markers however many levels the page has; the text below that
    // depth is kept and joins the innermost quote.
    EXPECT_EQ(markdown(repeat("<blockquote>", 100000) + "q"), repeat("> ", 32) + "q");
}

TEST(HtmlNesting, AttributesNothingReadsAreDropped) {
    // What stays depends on the element: td keeps its span and style, pre its class for the code
    // language, and input the type and checked state that make a task item. Kept attributes are
    // copied as written, including upper case and missing quotes.
    const std::pair<std::string, std::string> cases[] = {
        {"<div class=\"a\" data-x='1' id=y>x</div>", "<div>x</div>"},
        {"<a class=\"c\" href=\"/u\" data-x=1>x</a>", "<a class=\"c\" href=\"/u\" data-x=1>x</a>"},
        {"<td class=\"c\" colspan=\"2\" STYLE=\"s\">", "<td colspan=\"2\" STYLE=\"s\">"},
        // Code is a formatting element: the parser compares its attributes, so all stay.
        {"<pre class=\"language-py\" id=\"x\"><code class=\"c\" data-x>",
         "<pre class=\"language-py\"><code class=\"c\" data-x>"},
        {"<img src=\"a\" width=\"1\"/>", "<img src=\"a\"/>"},
        {"<input type=hidden checked name=x>", "<input type=hidden checked>"},
    };
    // An empty result means that nothing had to change, so the input itself is compared.
    for (const auto& [html, bounded] : cases) EXPECT_EQ(bound_html_nesting(html).value_or(html), bounded) << html;

    // Links keep all their attributes in the cases above, but there is a ceiling on the number: of
    // a0 to a999 the first 128 remain.
    std::string many = "<a";
    for (int i = 0; i < 1000; ++i) many += " a" + std::to_string(i) + "=" + std::to_string(i);
    many += ">x</a>";
    auto bounded = bound_html_nesting(many);
    ASSERT_TRUE(bounded);
    // Searching for a127 together with the closing ">" proves that it is the last attribute and
    // that the tag still ends correctly.
    EXPECT_NE(bounded->find(" a127=127>x</a>"), std::string::npos);
    EXPECT_EQ(bounded->find("a128="), std::string::npos);
}

/*
 * Checks the HTML to JSX rewrite with tables of fixed inputs and answers, and with random texts
 * compared with a slower reference that does the same steps by regular expression. The tables run
 * the whole transform by its id, while the random tests look for texts on which the hand-written
 * scans and the patterns disagree. Their seeds are fixed, so a failing text comes back on the next
 * run. Inline styles are covered by tables alone, because the reference has no step for them.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/lines.h"
#include "base/regex.h"
#include "run_builtin.h"
#include "transforms/builtin/jsx.h"

using namespace varnel::transforms;
using varnel::testing::Answer;
using varnel::testing::run_builtin;
using varnel::testing::text;
using varnel::testing::transform_of;

namespace {

Answer jsx(const std::string& html) { return run_builtin("html_to_jsx", html); }

}  // namespace

TEST(HtmlToJsx, RewriteTable) {
    // A void tag is closed only if a character other than a slash stands right before its >, so
    // <br> and <br/> stay while <hr class='x'> gains a slash. Names match as prefixes, so
    // <colgroup> is closed as a <col. In <img>> the first > is that character, which gives <img>
    // />. The names class and for need a word boundary before them: data-class= is renamed,
    // xclass= is not. Attribute names are replaced in plain text too.
    const std::pair<std::string, std::string> cases[] = {
        {"<div style=\"color: red; font-size: 12px\">", "<div style={{color: \"red\", fontSize: \"12px\"}}>"},
        {"<label for='name'>", "<label htmlFor='name'>"},
        {"<p class='a'>", "<p className='a'>"},
        {"<p data-class='x'>", "<p data-className='x'>"},
        {"<p CLASS='x' \u00E9class='y' xclass='z'>", "<p CLASS='x' \u00E9class='y' xclass='z'>"},
        {"<img src='a.png'>", "<img src='a.png' />"},
        {"<br> <br/> <br /> <img/>", "<br> <br/> <br /> <img/>"},
        {"<hr class='x'>", "<hr className='x' />"},
        {"<colgroup>", "<colgroup />"},
        {"<sourcecode x=\"1\"> <meter>", "<sourcecode x=\"1\" /> <meter>"},
        {"<input readonly>", "<input readOnly />"},
        {"<img\nsrc=a\n>", "<img\nsrc=a\n />"},
        {"<img>>", "<img> />"},
        {"<img a>> <img/>>", "<img a> /> <img/> />"},
        {"<wbr x><source src=v><track k>", "<wbr x /><source src=v /><track k />"},
        {"<IMG src=a>", "<IMG src=a>"},
        {"<button onclick='go()' onKeyUp=x onmouseover=y>", "<button onClick='go()' onKeyUp=x onMouseOver=y>"},
        {"<button ONCLICK='go()'>", "<button ONCLICK='go()'>"},
        {"<td colspan=2 rowspan=3 tabindex=1>", "<td colSpan=2 rowSpan=3 tabIndex=1>"},
        {"<meta charset=utf-8><input maxlength=3 autocomplete=off autofocus>",
         "<meta charSet=utf-8 /><input maxLength=3 autoComplete=off autoFocus />"},
        {"the readonly flag", "the readOnly flag"},
        {"plain text, no markup", "plain text, no markup"},
        {"<!-- note -->", "<!-- note -->"},
        {"", ""},
    };
    for (const auto& [html, expected] : cases) EXPECT_EQ(jsx(html), text(expected)) << html;
}

TEST(HtmlToJsx, InlineStyles) {
    // A hyphen run is dropped and the ASCII letter after it raised, so margin--top gives
    // marginTop, while an accented letter stays as it is. The value starts after the first colon
    // and keeps later ones. An attribute without any declaration is left untouched. In the last
    // row the match ends at the second quote, style="style=", and holds no declaration; the rest,
    // x: 1", is no match of its own, so nothing changes.
    const std::pair<std::string, std::string> cases[] = {
        {"style=\"-webkit-transition: none\"", "style={{WebkitTransition: \"none\"}}"},
        {"style=\"margin--top: 0\"", "style={{marginTop: \"0\"}}"},
        {"style=\"font-Size: 1px; -x-\u00E9y: 2\"", "style={{fontSize: \"1px\", X\u00E9y: \"2\"}}"},
        {"style=\"\"", "style=\"\""},
        {"style=\"color\"", "style=\"color\""},
        {"style=\"color: red;;\"", "style={{color: \"red\"}}"},
        {"style=\" a : b : c ; \"", "style={{a: \"b : c\"}}"},
        {"<a style=\"x: 1\"><b style=\"x: 1\"><i style=\"y: 2\">",
         "<a style={{x: \"1\"}}><b style={{x: \"1\"}}><i style={{y: \"2\"}}>"},
        // Every occurrence of a matched attribute is rewritten, wherever it stands.
        {"<a style=\"x: 1\"> text style=\"x: 1\" end", "<a style={{x: \"1\"}}> text style={{x: \"1\"}} end"},
        {"style=\"unclosed", "style=\"unclosed"},
        // An occurrence inside a match that has no declaration is rewritten too.
        {"style=\"style=\"x: 1\" <p style=\"x: 1\">", "style=\"style={{x: \"1\"}} <p style={{x: \"1\"}}>"},
        {"style=\"style=\"x: 1\"", "style=\"style=\"x: 1\""},
    };
    for (const auto& [html, expected] : cases) EXPECT_EQ(jsx(html), text(expected)) << html;
}

TEST(HtmlToJsx, ReadsHtmlFirstAndFailsWithoutContent) {
    auto both = ClipboardContent::with_html("<p class=\"h\">", "<p class=\"t\">");
    auto result = transform_of("html_to_jsx").execute(both);
    ASSERT_TRUE(result && result->success);
    EXPECT_EQ(result->content->text, "<p className=\"h\">");
    EXPECT_EQ(result->content->content_type, ContentType::plain_text());
    EXPECT_FALSE(result->content->html);

    // Content with neither html nor text is answered with a failed outcome, not with an error
    // result, so the outer value must still be present.
    auto empty = transform_of("html_to_jsx").execute(ClipboardContent::with_image({1}));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->success);
    EXPECT_EQ(empty->error, "No content to transform");
}

TEST(HtmlToJsx, RegexReplaceLeavesTextWhenThePatternDoesNotCompile) {
    // A lone parenthesis is no valid pattern. The call still succeeds and hands the text back as
    // it came.
    auto replaced = builtin::jsx_regex_replace("a(b", "(", "x");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(*replaced, "a(b");
    replaced = builtin::jsx_regex_replace("ab-ab", "(a)b", "[$1]");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(*replaced, "[a]-[a]");
}

// The void-element scan must agree with the regular expression it stands for.
TEST(HtmlToJsx, VoidElementScanMatchesThePattern) {
    std::mt19937 rng(12345);
    const std::string alphabet = "<img>/ a\nbr";
    for (std::string name : {"img", "br"}) {
        // The last class of the group excludes only the slash, so it may take a > when another >
        // follows. The scan has to copy this: <br>> becomes <br> />, while <br> alone stays.
        auto pattern = varnel::base::Regex::compile("<" + name + "([^>]*[^/])>");
        ASSERT_TRUE(pattern);
        for (int i = 0; i < 20000; ++i) {
            std::string text;
            // Lengths run from 0 to 15, so the empty text is tried as well.
            std::size_t length = rng() % 16;
            for (std::size_t k = 0; k < length; ++k) text += alphabet[rng() % alphabet.size()];
            auto expected = pattern->replace_all(text, "<" + name + "$1 />");
            ASSERT_TRUE(expected);
            ASSERT_EQ(builtin::close_void_element(text, name), *expected) << name << " on " << text;
        }
    }
}

// The rewrite takes several steps in one scan; on texts without inline styles it
// must agree with the steps taken one after another with their patterns, including
// texts where one void start tag sits inside another (those take the names in turn).
TEST(HtmlToJsx, CombinedScansMatchTheStepsInTurn) {
    using varnel::base::lines::replace_all;
    const char* void_names[] = {"img",  "br",  "hr",    "input",  "meta",  "link", "area",
                                "base", "col", "embed", "source", "track", "wbr"};
    const std::pair<const char*, const char*> renames[] = {
        {"onclick=", "onClick="},       {"onchange=", "onChange="},     {"onsubmit=", "onSubmit="},
        {"onblur=", "onBlur="},         {"onfocus=", "onFocus="},       {"onmouseover=", "onMouseOver="},
        {"onmouseout=", "onMouseOut="}, {"onkeydown=", "onKeyDown="},   {"onkeyup=", "onKeyUp="},
        {"onkeypress=", "onKeyPress="}, {"tabindex=", "tabIndex="},     {"readonly", "readOnly"},
        {"charset=", "charSet="},       {"colspan=", "colSpan="},       {"rowspan=", "rowSpan="},
        {"maxlength=", "maxLength="},   {"autocomplete=", "autoComplete="}, {"autofocus", "autoFocus"}};
    // The patterns compiled once: the same engine jsx_regex_replace uses.
    using varnel::base::Regex;
    // The steps run in the order they are stored here, each on the result of the one before.
    std::vector<std::pair<Regex, std::string>> patterns;
    patterns.emplace_back(*Regex::compile(R"(\bclass=)"), "className=");
    patterns.emplace_back(*Regex::compile(R"(\bfor=)"), "htmlFor=");
    // Each name gets its own pass, so nested openers gain one slash each. For <img <br a>> the img
    // pass takes both closing brackets and gives <img <br a> />, then the br pass gives <img <br a
    // /> />.
    for (std::string name : void_names) {
        patterns.emplace_back(*Regex::compile("<" + name + "([^>]*[^/])>"), "<" + name + "$1 />");
    }
    auto in_turn = [&](const std::string& html) {
        std::string text = html;
        for (const auto& [pattern, replacement] : patterns) text = *pattern.replace_all(text, replacement);
        for (const auto& [from, to] : renames) text = replace_all(text, from, to);
        return text;
    };
    // Some pieces are halves, such as autofocu and s, or on and click, so names also form across
    // the joins. No piece holds a double quote, so no inline style can arise, which in_turn could
    // not rewrite.
    const std::string pieces[] = {"<img",     "<br",       "<hr ",      "<col",     "<colgroup", "<wbr", "<i",
                                  ">",        ">>",        "/",         "/>",       " ",         "a",    "\u00E9",
                                  "class=",   "xclass=",   "-class=",   "for=",     "_for=",     "\n",   "'",
                                  "onclick=", "onkeyup=",  "readonly",  "autofocu", "s",         "tab",  "index=",
                                  "colspan=", "maxlength", "=",         "on",       "click"};
    std::mt19937 rng(2121);
    for (int i = 0; i < 5000; ++i) {
        std::string html;
        for (std::size_t k = rng() % 12; k > 0; --k) html += pieces[rng() % std::size(pieces)];
        ASSERT_EQ(jsx(html), text(in_turn(html))) << html;
    }
}

/*
 * Calls the native transform handlers straight from their table, without a registry or manifests.
 * Cases are mostly rows of handler, input and outcome: check() passes them to run(), which looks
 * the handler up and folds its reply into one string, so that success, reported failure and error
 * compare alike. The HTML to JSX handler is also held against a second implementation made of
 * regular expressions, on chosen and on pseudo-random texts.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <random>

#include "base/regex.h"
#include "plugins/handlers.h"

using namespace varnel;
using namespace varnel::plugins;
using transforms::ClipboardContent;

namespace {

// An unknown name gives a null handler, which run() turns into a readable outcome instead of
// calling it.
NativeHandler handler(std::string_view name) {
    for (const auto& [n, h] : native_handlers()) {
        if (n == name) return h;
    }
    return nullptr;
}

// "ok: <text>", "failed: <message>" or "error: <display>".
std::string run(std::string_view name, const std::string& text) {
    auto h = handler(name);
    if (!h) return "no handler " + std::string(name);
    auto r = h(ClipboardContent::plain(text));
    if (!r) return "error: " + r.error().display();
    if (!r->success) return "failed: " + r->error.value_or("");
    return "ok: " + r->content->text.value_or("");
}

// The outcome is written in the form run() returns, prefix included, so a row also states whether
// the handler succeeds.
struct Case {
    std::string handler;
    std::string input;
    std::string outcome;
};

// Uses EXPECT and not ASSERT, so one wrong row does not hide the rows after it.
void check(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(run(c.handler, c.input), c.outcome) << c.handler << " of " << c.input;
}

}  // namespace

TEST(NativeHandlers, TableAndMissingText) {
    std::vector<std::string_view> names;
    for (const auto& [name, h] : native_handlers()) names.push_back(name);
    // The comparison covers the order as well as the names, so a handler that is added, renamed or
    // moved in the table has to be changed here too.
    EXPECT_EQ(names, (std::vector<std::string_view>{"uppercase", "lowercase", "reverse", "trim", "base64_encode",
                                                    "base64_decode", "html_to_jsx", "json_to_yaml", "yaml_to_json",
                                                    "json_to_toml", "csv_to_markdown", "csv_to_sql", "ai_summarize"}));
    for (const auto& [name, h] : native_handlers()) {
        // This content has HTML but no plain text. Each handler has to answer with an error, not
        // with a result marked as failed, which is the form used for text that it cannot convert.
        auto r = h(ClipboardContent::with_html("<b>x</b>", std::nullopt));
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error().display(), "Transform error: No text content") << name;
    }
    auto ok = handler("trim")(ClipboardContent::plain(" x "));
    ASSERT_TRUE(ok && ok->success);
    EXPECT_EQ(ok->content->content_type, transforms::ContentType::plain_text());
    EXPECT_FALSE(ok->content->html);
    EXPECT_FALSE(ok->error);
}

TEST(NativeHandlers, Text) {
    // Some literals are split, as in "\xC3\x9F" "e", because a hex escape takes in all hex digits
    // that follow and would swallow the letter. Encoding keeps outer white space: the bytes 20 78
    // 0A give IHgK. Decoding trims it, but a blank inside is an error, and /w== fails later
    // because its single byte FF is not UTF-8. The two ai_summarize rows stand on either side of
    // the limit, 99 and 100 bytes.
    check({
        {"uppercase", "stra\xC3\x9F" "e", "ok: STRASSE"},
        {"lowercase", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "ok: \xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // final sigma
        {"reverse", "ab\xC3\xA9", "ok: \xC3\xA9" "ba"},
        {"reverse", "e\xCC\x81x", "ok: x\xCC\x81" "e"},  // the combining mark moves before its letter
        {"trim", " \n\t\xE3\x80\x80 ", "ok: "},
        {"trim", "\xC2\xA0 a b \r\n", "ok: a b"},
        {"base64_encode", "hello", "ok: aGVsbG8="},
        {"base64_encode", " x\n", "ok: IHgK"},
        {"base64_decode", " aGVsbG8= \n", "ok: hello"},
        {"base64_decode", "aGVsbG8", "failed: Invalid base64: invalid length 7"},
        {"base64_decode", "aGVs bG8=", "failed: Invalid base64: invalid character U+0020 at offset 4"},
        {"base64_decode", "/w==", "failed: Decoded bytes are not valid UTF-8: invalid byte sequence at index 0"},
        {"base64_decode", "", "ok: "},
        {"ai_summarize", std::string(99, 'a'), "failed: Text is too short to summarize. Please provide more content."},
        {"ai_summarize", std::string(100, 'a'),
         "failed: AI Summarization requires an API key. Please configure your AI provider in Settings \xE2\x86\x92 AI "
         "\xE2\x86\x92 API Key."},
    });
    // The limit counts bytes: fifty two-byte letters are long enough.
    std::string fifty;
    // Fifty times two bytes makes exactly 100. Counting letters would give 50 and the "too short"
    // message instead.
    for (int i = 0; i < 50; ++i) fifty += "\xC3\xA9";
    EXPECT_TRUE(run("ai_summarize", fifty).starts_with("failed: AI Summarization requires an API key."));
}

TEST(NativeHandlers, HtmlToJsx) {
    // A rename needs white space before the name and the equals sign right after it, so "class ="
    // and a bare readonly stay. A boolean attribute needs white space on both sides. In <input
    // disabled> the blank after it appears only when the tag is closed first, giving <input
    // disabled /> and then disabled={true}. <option> is not among the tags that get closed, so its
    // selected stays. A slash anywhere before the closing bracket, as in a/b.png, keeps a tag from
    // being closed.
    check({
        {"html_to_jsx", "<div class='a'>", "ok: <div className='a'>"},
        {"html_to_jsx", "<div class = 'a'>", "ok: <div class = 'a'>"},
        {"html_to_jsx", "<label for=\"x\" tabindex=\"1\">", "ok: <label htmlFor=\"x\" tabIndex=\"1\">"},
        {"html_to_jsx", "<input\nmaxlength=3 autocomplete=off autofocus=1>",
         "ok: <input\nmaxLength=3 autoComplete=off autoFocus=1 />"},
        {"html_to_jsx", "<input readonly>", "ok: <input readonly />"},
        {"html_to_jsx", "<input disabled>", "ok: <input disabled={true} />"},
        {"html_to_jsx", "<input checked=\"\" required>", "ok: <input checked={true} required={true} />"},
        {"html_to_jsx", "<img src='a/b.png'>", "ok: <img src='a/b.png'>"},
        {"html_to_jsx", "<br>", "ok: <br />"},
        {"html_to_jsx", "<br/>", "ok: <br/>"},
        {"html_to_jsx", "<colgroup>", "ok: <colgroup />"},  // the name is not delimited on the right
        {"html_to_jsx", "<BR><p class=x>", "ok: <BR><p className=x>"},
        {"html_to_jsx", "<option selected>", "ok: <option selected>"},  // no white space after it
    });
    // Names are taken as they stand, not as patterns.
    EXPECT_EQ(handlers::jsx_rename_attribute("<a c.ass=b class=c>", "c.ass", "k"), "<a k=b class=c>");
}

namespace {

// The handler as first written, one regular expression replaced everywhere per rule
// and in table order: the scans that replaced it must answer the same.
std::string jsx_by_regex(std::string text) {
    // Static, so the patterns are compiled on the first call and not again for each of the
    // thousands of texts the comparison test sends through.
    static const auto rules = [] {
        std::vector<std::pair<base::Regex, std::string>> rules;
        auto rule = [&](const std::string& pattern, std::string replacement) {
            rules.emplace_back(*base::Regex::compile(pattern), std::move(replacement));
        };
        const std::pair<const char*, const char*> renames[] = {
            {"class", "className"}, {"for", "htmlFor"}, {"tabindex", "tabIndex"}, {"readonly", "readOnly"},
            {"maxlength", "maxLength"}, {"autocomplete", "autoComplete"}, {"autofocus", "autoFocus"}};
        // fmt reads doubled braces as literal ones, so ${{1}} reaches the engine as ${1}, the
        // group that puts the matched white space back.
        for (auto [name, new_name] : renames) rule(fmt::format("(\\s){}(=)", name), fmt::format("${{1}}{}=", new_name));
        for (const char* name : {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
                                 "source", "track", "wbr"}) {
            // The class excludes only the slash and the closing bracket, so a match may run across
            // another opening bracket: in "<br <img>" the br rule takes everything up to the end
            // and gives "<br <img />". The img rule, which comes later, then meets the slash and
            // leaves the text alone.
            rule(fmt::format("<{}([^/>]*)>", name), fmt::format("<{}${{1}} />", name));
        }
        for (const char* name : {"checked", "disabled", "selected", "required", "hidden", "multiple"}) {
            // The match includes the white space on both sides and puts a plain space back for
            // each. Matches in one pass cannot overlap, so in " checked checked " the first takes
            // the blank between the two and the second stays as it is. Attributes with different
            // names do not disturb each other this way, since each has a pass of its own.
            rule(fmt::format("\\s{}(?:\\s*=\\s*[\"']?[\"']?)?\\s", name), fmt::format(" {}={{true}} ", name));
        }
        return rules;
    }();
    // Each rule works on the result of the one before, which is why the table order counts. An
    // engine failure is returned as text, so it shows up as a mismatch in the comparison.
    for (const auto& [regex, replacement] : rules) {
        auto replaced = regex.replace_all(text, replacement);
        if (!replaced) return "engine error: " + replaced.error();
        text = std::move(*replaced);
    }
    return text;
}

}  // namespace

TEST(NativeHandlers, HtmlToJsxAnswersAsItsRegularExpressions) {
    // Where the rules meet: spaces the engine counts (vertical tab, no-break space,
    // next line, ideographic space) and ones it does not, quotes after `=`, a
    // replacement's space starting a later name's match, tags cut by `/`.
    std::vector<std::string> texts = {
        "<input checked disabled>", "<input disabled checked>", "<i checked checked >", " checked\v",
        " checked\xC2\xA0", "\xE3\x80\x80" "disabled=\"\" x", " hidden='' ", " hidden=\"'\"x", " hidden= \"x",
        " hidden = 'x' ", " multiple=\n", " selected\xC2\x85", " required\xE2\x80\x8B ", "<br <img>", "<img <br>",
        "<br/ <img>", "<col\n/a>", "\vclass=\xC2\xA0" "for= for=for=", "<a\xE2\x80\xA8tabindex=1>", "x\xC2\xA0" "class=",
    };
    // And short texts drawn from the pieces the rules look at.
    const char* pieces[] = {" ", "\n", "\t", "\v", "\xC2\xA0", "\xC2\x85", "\xE2\x80\xA8", "x", "<", ">",
                            "/", "=", "\"", "'", "<br", "<col", "<input ", "class", "for", "readonly",
                            "checked", "disabled", "multiple", " hidden", "=\"\"", "\xC3\xA9"};
    // The fixed seed gives the same texts in each run, so a failure can be repeated. The raw
    // numbers are reduced with % because the standard fixes the output of mt19937 but not that of
    // its distributions.
    std::mt19937 random(7);
    for (int i = 0; i < 4000; ++i) {
        std::string text;
        // Draws between 0 and 15 pieces, so the empty text can occur too.
        for (std::size_t n = random() % 16; n > 0; --n) text += pieces[random() % std::size(pieces)];
        texts.push_back(text);
    }
    for (const auto& text : texts) EXPECT_EQ(run("html_to_jsx", text), "ok: " + jsx_by_regex(text)) << text;
}

TEST(NativeHandlers, StructuredData) {
    // JSON to YAML sorts the keys, while YAML to JSON keeps their order. The string "yes" stays
    // quoted, since many YAML readers would take the bare word for a boolean. TOML has no null, so
    // null becomes the string "null", and its root must be a table, which rules out arrays and
    // plain numbers. 18446744073709551615 does not fit a signed 64-bit integer and is written as a
    // float.
    check({
        {"json_to_yaml", R"({"b": 1, "a": [true, null, "x"]})", "ok: a:\n- true\n- null\n- x\nb: 1\n"},
        {"json_to_yaml", R"("yes")", "ok: \"yes\"\n"},
        {"yaml_to_json", "b: 1\na: [x, 2.5]\n", "ok: {\n  \"b\": 1,\n  \"a\": [\n    \"x\",\n    2.5\n  ]\n}"},
        {"yaml_to_json", "~: 1\n", "failed: Failed to convert to JSON: line 1, column 1: a null mapping key has no JSON form"},
        {"json_to_toml", "[1,2]", "failed: TOML requires the root to be an object/table"},
        {"json_to_toml", "5", "failed: TOML requires the root to be an object/table"},
        {"json_to_toml", R"({"a": null, "b": [1, 2, 3], "c": [null], "d": {"e": 1}})",
         "ok: a = \"null\"\nb = [\n    1,\n    2,\n    3,\n]\nc = [\"null\"]\n\n[d]\ne = 1\n"},
        {"json_to_toml", R"({"big": 18446744073709551615})", "ok: big = 1.8446744073709552e19\n"},
        {"json_to_toml", "{}", "ok: "},
    });
    // Just the start of the message is compared, because the rest is the parser's own account of
    // the position.
    for (auto [name, text] : {std::pair{"json_to_yaml", "{"}, std::pair{"json_to_toml", "{\"a\": }"}}) {
        EXPECT_TRUE(run(name, text).starts_with("failed: Invalid JSON: ")) << run(name, text);
    }
    // The JSON parser would stop at a NUL and take what stands before it.
    for (const char* name : {"json_to_yaml", "json_to_toml"}) {
        // The length 7 is given because a string built from the bare literal would end at the NUL
        // and hold nothing but the valid "{}".
        EXPECT_EQ(run(name, std::string("{}\0junk", 7)), "failed: Invalid JSON: line 1, column 3: the character U+0000 is not allowed");
    }
    // An unclosed list, a repeated key and an alias inside the very node it refers to are all
    // refused as invalid YAML.
    for (auto text : {"a: [", "a: 1\na: 2\n", "a: &x [*x]\n"}) {
        EXPECT_TRUE(run("yaml_to_json", text).starts_with("failed: Invalid YAML: ")) << run("yaml_to_json", text);
    }
    // The brackets are balanced, so the depth of 200 is the sole reason for the refusal.
    std::string deep = std::string(200, '[') + std::string(200, ']');
    EXPECT_TRUE(run("json_to_yaml", deep).starts_with("failed: Invalid JSON: "));
}

TEST(NativeHandlers, CsvToMarkdown) {
    // The first record is the header and sets the number of columns: shorter rows are filled with
    // empty cells, longer ones keep their extra cells. LF, CRLF and a lone CR all end a line, and
    // empty lines are skipped. An unclosed quote is reported with the line it was opened on, not
    // the line where the text ends, and the message tells the header from the rows.
    check({
        {"csv_to_markdown", "a,b\n1", "ok: | a | b |\n| --- | --- |\n| 1 |  |"},
        {"csv_to_markdown", "a\n1,2,3\n", "ok: | a |\n| --- |\n| 1 | 2 | 3 |"},
        {"csv_to_markdown", "h\r\"x, y\"\r\n\n\r\n\"say \"\"hi\"\"\"\r", "ok: | h |\n| --- |\n| x, y |\n| say \"hi\" |"},
        {"csv_to_markdown", "h\n\"two\nlines\", b |c", "ok: | h |\n| --- |\n| two\nlines |  b |c |"},
        {"csv_to_markdown", "h\n  \n", "ok: | h |\n| --- |\n|    |"},  // white space is a field, not a blank line
        {"csv_to_markdown", "", "failed: CSV has no columns"},
        {"csv_to_markdown", "\n\r\n", "failed: CSV has no columns"},
        {"csv_to_markdown", "a,\"b", "failed: Failed to parse CSV headers: quoted field opened on line 1 is never closed"},
        {"csv_to_markdown", "a\n1\n\"2\n3",
         "failed: Failed to parse CSV row: quoted field opened on line 3 is never closed"},
    });
}

TEST(NativeHandlers, CsvToSql) {
    // Numbers are written bare, NULL and TRUE are recognised in any case and written in capitals,
    // and other fields, the empty one included, become strings with single quotes doubled: O'Brien
    // gives 'O''Brien'. Unlike in the Markdown table, a short row is not filled up. A header
    // without rows gives an empty result, which is still a success.
    check({
        {"csv_to_sql", "name,age\nO'Brien,42", "ok: INSERT INTO table_name (name, age) VALUES ('O''Brien', 42);"},
        {"csv_to_sql", "a,b,c,d,e,f\nNULL,True,1e3,nan,,-.5",
         "ok: INSERT INTO table_name (a, b, c, d, e, f) VALUES (NULL, TRUE, 1e3, nan, '', -.5);"},
        {"csv_to_sql", "a,b\n1\n1,2,x y", "ok: INSERT INTO table_name (a, b) VALUES (1);\n"
                                          "INSERT INTO table_name (a, b) VALUES (1, 2, 'x y');"},
        {"csv_to_sql", "a,b\n", "ok: "},
        {"csv_to_sql", "", "failed: CSV has no columns"},
        // Header names that are not plain identifiers become quoted identifiers, so a
        // header cannot change what the statement does.
        {"csv_to_sql", "id,full name,2nd,_x9,a\"b\n1,2,3,4,5",
         "ok: INSERT INTO table_name (id, \"full name\", \"2nd\", _x9, \"a\"\"b\") VALUES (1, 2, 3, 4, 5);"},
        {"csv_to_sql", "\"a) VALUES (1); DROP TABLE t; --\"\n1",
         "ok: INSERT INTO table_name (\"a) VALUES (1); DROP TABLE t; --\") VALUES (1);"},
        {"csv_to_sql", "a\n\"x\n", "failed: Failed to parse CSV row: quoted field opened on line 2 is never closed"},
    });
    // The field goes bare only when the whole of it reads as a decimal number, inf and nan
    // included. The leading blank in " 1" and the hexadecimal form 0x10 both make it a string.
    EXPECT_EQ(handlers::sql_quote_csv_field("inf"), "inf");
    EXPECT_EQ(handlers::sql_quote_csv_field(" 1"), "' 1'");
    EXPECT_EQ(handlers::sql_quote_csv_field("0x10"), "'0x10'");
    EXPECT_EQ(handlers::sql_quote_csv_field("nULL"), "NULL");
}

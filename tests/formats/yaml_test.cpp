#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/debug_text.h"
#include "common/files.h"
#include "formats/json_parse.h"
#include "formats/json_writer.h"
#include "formats/yaml_json.h"
#include "formats/yaml_reader.h"
#include "formats/yaml_writer.h"

namespace yaml = varnel::formats::yaml;
namespace json = varnel::formats::json;
using Kind = yaml::Node::Kind;
using Json = nlohmann::json;

namespace {

std::string compact_json(std::string_view text) {
    auto node = yaml::read(text);
    if (!node) return "error: " + node.error();
    auto out = yaml::to_json(*node, json::Layout::Compact);
    return out ? *out : "error: " + out.error();
}

}  // namespace

TEST(YamlReader, ResolvesScalarsByTheCoreSchema) {
    struct Case {
        const char* yaml;
        const char* json;
    };
    const Case cases[] = {
        {"[null, Null, NULL, ~, '', \"null\"]", R"([null,null,null,null,"","null"])"},
        {"a:", R"({"a":null})"},
        {"[true, True, TRUE, false, tRUE, yes, no, on, off, y]",
         R"([true,true,true,false,"tRUE","yes","no","on","off","y"])"},
        {"[0, -7, +5, 007, 0o17, 0x1F, 0xff, 0o8, 0b1, 1_000]", R"([0,-7,5,7,15,31,255,"0o8","0b1","1_000"])"},
        {"[9223372036854775807, 9223372036854775808, 18446744073709551615, 18446744073709551616, -9223372036854775809]",
         R"([9223372036854775807,9223372036854775808,18446744073709551615,1.8446744073709552e19,-9.223372036854776e18])"},
        {"[1.5, .5, 1., 1e3, -2.5E-3, .inf, -.Inf, .NaN, 1e999, inf, nan, 1.2.3, 2001-12-14]",
         R"([1.5,0.5,1.0,1000.0,-0.0025,null,null,null,null,"inf","nan","1.2.3","2001-12-14"])"},
        {"['1', \"true\", !!str 5, !!int '7', !!float 2, !!bool 'false', !!null '']",
         R"(["1","true","5",7,2.0,false,null])"},
        {"- !point {x: 1}\n- !!binary aGk=\n- !local 5", R"([{"!point":{"x":1}},{"!tag:yaml.org,2002:binary":"aGk="},{"!local":"5"}])"},
        {"{1: a, 1.5: b, true: c, -3: d, 18446744073709551615: e}",
         R"({"1":"a","1.5":"b","true":"c","-3":"d","18446744073709551615":"e"})"},
        {"<<: {a: 1}\nb: 2", R"({"<<":{"a":1},"b":2})"},
        {"", "null"},
        {"# only a comment\n", "null"},
        {"--- 5\n...\n", "5"},
        {"\xEF\xBB\xBF" "a: 1", R"({"a":1})"},
        {"s: \"\\x41\\u00e9\\t\\0\"", R"({"s":"Aé\t\u0000"})"},
        {"t: |\n  line 1\n  line 2\n", R"({"t":"line 1\nline 2\n"})"},
        {"{\"json\": \"raw \x7F and \xC2\x80 \xEF\xBF\xBE\"}", "{\"json\":\"raw \x7F and \xC2\x80 \xEF\xBF\xBE\"}"},
        {"[\"\\N\\_\\L\\P\\e\\/\\ \"]", "[\"\u0085\u00A0\u2028\u2029\\u001b/ \"]"},
    };
    for (const auto& c : cases) EXPECT_EQ(compact_json(c.yaml), c.json) << c.yaml;
}

TEST(YamlReader, KeepsDocumentOrderAndExpandsAliases) {
    EXPECT_EQ(compact_json("b: 1\na: x\nc: [*x]" /* unknown anchor */).substr(0, 7), "error: ");
    EXPECT_EQ(compact_json("base: &b {k: v, n: [1, 2]}\nz: *b\na: [*b, *b]"),
              R"({"base":{"k":"v","n":[1,2]},"z":{"k":"v","n":[1,2]},"a":[{"k":"v","n":[1,2]},{"k":"v","n":[1,2]}]})");
    EXPECT_EQ(compact_json("b: 1\na: x"), R"({"b":1,"a":"x"})");
}

TEST(YamlReader, RefusesFaultsWithPositions) {
    struct Case {
        std::string yaml;
        const char* error;
    };
    const Case cases[] = {
        {"a: 1\nb: 2\na: 3", "line 3, column 1: duplicate mapping key"},
        {"1: x\n1: y", "line 2, column 1: duplicate mapping key"},
        {"{.nan: 1, .NaN: 2}", "line 1, column 11: duplicate mapping key"},
        {"? [1, 2]\n: a\n? [1, 2]\n: b", "line 3, column 3: duplicate mapping key"},
        {"--- 1\n--- 2", "line 2, column 1: a second document; only one is allowed"},
        {"a: 1\n---\nb: 2", "line 2, column 1: a second document; only one is allowed"},
        {"&a [*a]", "line 1, column 5: an alias to the node that contains it"},
        {"&a {k: [1, *a]}", "line 1, column 12: an alias to the node that contains it"},
        {"a: *b", "line 1, column 4: an alias to an anchor that is not defined"},
        {std::string("a: b\0c", 6), "line 1, column 5: the character U+0000 is not allowed"},
        {"a: \x1b[0m", "line 1, column 4: the character U+001B is not allowed"},
        {"a: 1\rb: \x1b", "line 2, column 4: the character U+001B is not allowed"},
        {"!!int x", "line 1, column 1: not a valid !!int"},
        {"!!str [1]", "line 1, column 1: the tag !!str on a sequence"},
        {"a: \"\\ud800\"", "line 1, column 5: double-quoted scalar has invalid UTF8 escape"},
        {"a: [1, 2", "line 2, column 1: flow sequence without a closing bracket"},
        {"a: b: c", "line 1, column 5: invalid nested block mapping on the same line"},
        // A fault before a ":" the parser is not handed still comes first.
        {"a: b: c\n? x:\t- y\n", "line 1, column 5: invalid nested block mapping on the same line"},
        {"a: b\n? x:\t- y\n", "line 2, column 5: cannot use tab for indentation of block entry"},
        {"a: \"\\q\"", "line 1, column 5: invalid escape in a double-quoted scalar"},
    };
    for (const auto& c : cases) {
        auto node = yaml::read(c.yaml);
        ASSERT_FALSE(node) << c.yaml;
        EXPECT_EQ(node.error(), c.error) << c.yaml;
    }
}

// Inside an explicit key a tab before "-" is refused only where the "-" starts an entry.
TEST(YamlReader, ReadsATabBeforeAPlainScalarInsideAnExplicitKey) {
    for (const char* text : {"? a:\t-\xC3\xA9\n", "? a:\t-b\n: c\n"}) {
        auto node = yaml::read(text);
        EXPECT_TRUE(node) << text << ": " << node.error();
    }
    EXPECT_EQ(yaml::read("? a:\t- b\n").error(), "line 1, column 5: cannot use tab for indentation of block entry");
}

// The parser reads 4096 bytes at a time, so a piece ends just after the "-" here,
// where the refusal for nesting ends the text: the parser must not take that "-" for
// an entry after a tab inside the open key, which it cannot refuse safely.
TEST(YamlReader, ARefusalDoesNotEndTheTextJustAfterADash) {
    std::string text = "? " + std::string(16384 - 5, 'a') + ":\t-x\n: " + std::string(200, '[');
    EXPECT_EQ(yaml::read(text).error(), "line 2, column 131: nesting deeper than 128 levels");
}

TEST(YamlReader, StopsResourceBombs) {
    std::string nested_ok = std::string(yaml::kMaxDepth, '[') + std::string(yaml::kMaxDepth, ']');
    EXPECT_TRUE(yaml::read(nested_ok));
    std::string too_deep = std::string(yaml::kMaxDepth + 1, '[') + std::string(yaml::kMaxDepth + 1, ']');
    EXPECT_EQ(yaml::read(too_deep).error(), "line 1, column 129: nesting deeper than 128 levels");
    EXPECT_FALSE(yaml::read(std::string(1'000'000, '[')));

    std::string block;  // deep block mappings
    for (int i = 0; i < 400; ++i) block += std::string(i, ' ') + "k:\n";
    EXPECT_FALSE(yaml::read(block));

    // Billion laughs: nine levels of ten aliases each.
    std::string laughs = "a: &a [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n";
    for (char c = 'b'; c <= 'i'; ++c) {
        std::string prev(1, static_cast<char>(c - 1));
        laughs += std::string(1, c) + ": &" + c + " [*" + prev + ",*" + prev + ",*" + prev + ",*" + prev + ",*" + prev +
                  ",*" + prev + ",*" + prev + ",*" + prev + ",*" + prev + "]\n";
    }
    EXPECT_EQ(yaml::read(laughs).error(), "line 5, column 11: aliases expand to more than 64 times the text's size");

    // Aliases that nest past the limit even though the text does not.
    std::string deep_alias = "a: &a " + std::string(100, '[') + std::string(100, ']') + "\nb: " + std::string(40, '[') +
                             "*a" + std::string(40, ']');
    EXPECT_NE(yaml::read(deep_alias).error().find("nesting deeper than 128 levels"), std::string::npos);
}

// Aliases count by the bytes they copy, against the output cap and a multiple of
// the text: a long list of small aliases reads, large copies stop as they come.
TEST(YamlReader, BoundsAliasesByTheBytesTheyCopy) {
    std::string linear = "base: &x 1\nlist:\n";
    for (int i = 0; i < 100'001; ++i) linear += "- *x\n";
    auto read = yaml::read_as_json(linear, json::Layout::Compact);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->size(), std::string(R"({"base":1,"list":[]})").size() + 100'001 * 2 - 1);

    auto copies = [](std::size_t scalar, std::size_t aliases) {
        std::string text = "a: &a " + std::string(scalar, 'x') + "\nb:\n";
        for (std::size_t i = 0; i < aliases; ++i) text += "- *a\n";
        return text;
    };
    // 64 copies of a scalar fit; a few more pass 64 times the text.
    EXPECT_TRUE(yaml::read_as_json(copies(100'000, 60), json::Layout::Compact));
    EXPECT_EQ(yaml::read_as_json(copies(100'000, 70), json::Layout::Compact).error().message,
              "line 67, column 3: aliases expand to more than 64 times the text's size");
    // Past 4 MiB of text the output cap comes first.
    EXPECT_EQ(yaml::read(copies(5'000'000, 60)).error(), "line 56, column 3: the aliases' expansion exceeds 256 MiB");
    // A small text may share nodes past 64 times its size, up to a megabyte.
    EXPECT_TRUE(yaml::read(copies(1000, 900)));
}

// Our own cases of what YAML 1.2 allows and forbids in one document (tests/fixtures/yaml/cases.json):
// every valid one reads as its JSON, every invalid one is refused with a position.
TEST(YamlReader, ConformanceCases) {
    auto cases = nlohmann::ordered_json::parse(varnel::testing::fixture_text("yaml/cases.json"));
    ASSERT_GT(cases["valid"].size(), 40u);
    for (const auto& c : cases["valid"]) {
        std::string text = c["yaml"];
        SCOPED_TRACE(c["case"].get<std::string>());
        auto node = yaml::read(text);
        ASSERT_TRUE(node) << node.error();
        auto out = yaml::to_json(*node, json::Layout::Compact);
        ASSERT_TRUE(out) << out.error();
        // Compared as ordered JSON: the document's order, and 3.0 is not 3.
        EXPECT_EQ(nlohmann::ordered_json::parse(*out).dump(), c["json"].dump());
    }
    ASSERT_GT(cases["invalid"].size(), 30u);
    for (const auto& c : cases["invalid"]) {
        std::string text = c["yaml"];
        SCOPED_TRACE(c["case"].get<std::string>());
        auto node = yaml::read(text);
        ASSERT_FALSE(node);
        EXPECT_TRUE(node.error().starts_with("line ")) << node.error();
    }
}

// Reading straight to JSON gives what reading the tree and writing it gives: the
// same text, or the same fault at the same stage, a fault in the text winning over
// a key with no JSON form.
TEST(YamlReader, StreamedJsonIsTheTreesJson) {
    auto cases = nlohmann::ordered_json::parse(varnel::testing::fixture_text("yaml/cases.json"));
    std::vector<std::string> texts;
    for (const auto& group : {cases["valid"], cases["invalid"]}) {
        for (const auto& c : group) texts.push_back(c["yaml"]);
    }
    const std::string more[] = {
        "", "# only a comment\n", "---\n", "plain text", "[1, {a: b}, [], {}]", R"({"a": [1, 2.5, "x"], "b": null})",
        // Anchored nodes are built, then written; aliases to them are written again.
        "base: &b {x: 1, y: [2, 3]}\nuse: *b\nlist: [*b, &s text, *s]\n",
        "- &a [1, &c {k: v}]\n- *a\n- *c\n",
        // Collections and tagged nodes as keys.
        "? [a, b]\n: 1\n", "? {a: 1}\n: x\n", "!t {a: 1}: v\n", "{? ~ : 1}\n", "{.nan: 1}\n",
        "{1: a, true: b, 1.5: c, 0x10: d, -0.0: e}\n",
        // Tags on collections and scalars, in and out of keys.
        "!point {x: 1}\n", "- !!str 1\n- !!float 2\n- !x [1]\n- !!map {a: 1}\n- ! text\n", "a: !!seq [1]\n",
        // A key with no JSON form, then a fault in the text: the text's fault wins.
        "? [a]\n: 1\nb: [\n", "{~: 1, a: &x [1], b: *y}\n", "a: 1\n? [x]\n: 2\n",
        // Repeated keys, in small and large mappings, as scalars and as collections.
        "a: 1\nb: 2\na: 3\n", "? [1]\n: a\n? [1]\n: b\n", "{1: a, 0x1: b}\n",
        "a: 1\n---\nb: 2\n", "a: *undefined\n", "a: &x [*x]\n",
    };
    texts.insert(texts.end(), std::begin(more), std::end(more));
    std::string large;
    for (int i = 0; i < 40; ++i) large += "k" + std::to_string(i) + ": [" + std::to_string(i) + ", {n: v}]\n";
    texts.push_back(large);
    texts.push_back(large + "k7: again\n");
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        for (auto layout : {json::Layout::Compact, json::Layout::Pretty}) {
            auto streamed = yaml::read_as_json(text, layout);
            auto tree = yaml::read(text);
            if (!tree) {
                ASSERT_FALSE(streamed);
                EXPECT_EQ(streamed.error().stage, yaml::JsonFault::Stage::Read);
                EXPECT_EQ(streamed.error().message, tree.error());
                continue;
            }
            auto written = yaml::to_json(*tree, layout);
            if (!written) {
                ASSERT_FALSE(streamed);
                EXPECT_EQ(streamed.error().stage, yaml::JsonFault::Stage::Convert);
                EXPECT_EQ(streamed.error().message, written.error());
                continue;
            }
            ASSERT_TRUE(streamed) << streamed.error().message;
            EXPECT_EQ(*streamed, *written);
        }
    }
}

// A JSON text skips the YAML parser; the result must be what the parser would give.
TEST(YamlReader, JsonTextsReadAsTheYamlParserReadsThem) {
    const std::string texts[] = {
        varnel::testing::fixture_text("data/api_response.json"),
        R"([0, -0, 7, -7, 9223372036854775807, 9223372036854775808, 18446744073709551615, 18446744073709551616,
            -9223372036854775809, 1.5, -2.5e-3, 1E2, 0.1, 1e308, 1e-320])",
        R"({"b": {"y": [], "x": {}}, "a": ["\u00e9\ud83d\ude00", "\"\\\/\b\f\n\r\t", "\u0000"], "": null})",
        "\t[true,\r\n false,\tnull]\n",
        "\"just a text\"",
        "42",
    };
    for (const auto& text : texts) {
        auto shortcut = yaml::read(text);
        auto parsed = yaml::detail::read_as_yaml(text);
        ASSERT_TRUE(shortcut) << shortcut.error();
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(*yaml::to_json(*shortcut, json::Layout::Compact), *yaml::to_json(*parsed, json::Layout::Compact))
            << text.substr(0, 80);
    }
    // What the shortcut leaves to the parser is still read, or refused with a position.
    EXPECT_EQ(compact_json("[1e999, -1e999]"), "[null,null]");
    EXPECT_EQ(compact_json(R"({"a": 1, "a": 2})"), "error: line 1, column 11: duplicate mapping key");
}

// The parser holds every token of a run that might still become a mapping key (a flow
// collection that starts a line, properties on one line) until the run ends: the reader
// refuses such runs past a bound before the parser reads them, and leaves the long
// values that the parser streams alone.
TEST(YamlReader, RefusesRunsTheParserWouldHoldAndReadsLongValues) {
    auto repeat = [](std::string_view unit, std::size_t times) {
        std::string out;
        for (std::size_t i = 0; i < times; ++i) out += unit;
        return out;
    };
    const std::string held = "more than 65536 tokens in a row that might still form one mapping key";
    struct Refused {
        std::string yaml;
        std::string error;
    };
    const Refused refused[] = {
        {std::string(20'000'000, '['), "line 1, column 129: nesting deeper than 128 levels"},
        {"k: " + std::string(1'000'000, '{'), "line 1, column 132: nesting deeper than 128 levels"},
        {repeat("[\n", 1000), "line 129, column 1: nesting deeper than 128 levels"},
        {"- [" + repeat("a, ", 100'000) + "]", "line 1, column 1: " + held},
        {"k:\r  - [" + repeat("a, ", 100'000) + "]", "line 2, column 3: " + held},  // a lone "\r" ends a line too
        {repeat("&a ", 100'000), "line 1, column 1: " + held},
    };
    for (const auto& c : refused) {
        auto node = yaml::read(c.yaml);
        ASSERT_FALSE(node) << c.yaml.substr(0, 40);
        EXPECT_EQ(node.error(), c.error);
    }
    // Long values: a flow sequence where no key can start, a minified JSON line, block
    // and quoted scalars, and plain text full of indicators.
    const std::string long_values[] = {
        "k: [" + repeat("a, ", 100'000) + "]",
        "[" + repeat(R"({"k": [1, "x"]}, )", 30'000) + "{}]",
        "data: |\n" + repeat(R"(  {"a": [1, 2], "b": [3, {"c": 4}]}, [5, [6]])" "\n", 15'000) + "next: 1\n",
        "q: \"" + repeat("[a, {b: c}], ", 30'000) + "\"\nnext: 1\n",
        "p: " + repeat("x, y [z] {w} ", 20'000) + "\n  " + repeat("u, v, ", 20'000) + "\nnext: 1\n",
        // A collection that starts the document and does not close within 1024
        // characters is no key; nor one that goes on after a comment.
        "[" + repeat("a, ", 100'000) + "a]",
        "\xEF\xBB\xBF# ids\n\n  [" + repeat("[\"]\", '}'], ", 30'000) + "]\n",
        "[\n" + repeat("a, ", 100'000) + "]",
        "[a, # more below\n" + repeat("a, ", 100'000) + "]",
    };
    for (const auto& text : long_values) {
        auto node = yaml::read(text);
        EXPECT_TRUE(node) << text.substr(0, 40) << ": " << node.error();
    }
    // One that closes within the limit may be a key still, and positions on its line
    // are the text's own.
    auto short_key = yaml::read("[a, b]: " + repeat("x", 2000));
    ASSERT_TRUE(short_key) << short_key.error();
    EXPECT_EQ(short_key->members.at(0).value.text.size(), 2000u);
    EXPECT_EQ(yaml::read("[" + repeat("a, ", 1000) + "a] x").error(), "line 1, column 3005: missing document start");
}

// A byte order mark may start the text and stand inside a quoted scalar, nowhere else.
TEST(YamlReader, RefusesAByteOrderMarkInsideTheDocument) {
    EXPECT_EQ(compact_json("a: \"x\xEF\xBB\xBFy\"\nb: 'z\xEF\xBB\xBF'\n"), "{\"a\":\"x\uFEFFy\",\"b\":\"z\uFEFF\"}");
    struct Case {
        std::string yaml;
        const char* error;
    };
    const Case cases[] = {
        {"a: 1\n\xEF\xBB\xBF" "b: 2\n", "line 2, column 1: a byte order mark inside the document"},
        {"a: x\xEF\xBB\xBFy\n", "line 1, column 5: a byte order mark inside the document"},
        {"- 1 # \xEF\xBB\xBF\n- 2\n", "line 1, column 7: a byte order mark inside the document"},
    };
    for (const auto& c : cases) EXPECT_EQ(yaml::read(c.yaml).error(), c.error) << c.yaml;
}

// The parser library faults on some texts it refuses (the first of these ended the
// tray program from 19 bytes); it runs in a helper process, and each ends in an
// answer here.
TEST(YamlReader, TextsTheParserLibraryFaultsOnEndInAnAnswer) {
    EXPECT_EQ(yaml::read("? ?\n:\n:\t?\n\t-\n? ?:\t?").error(),
              "line 5, column 5: cannot use tab for indentation of block entry");
    auto corpus = std::filesystem::path(VARNEL_TEST_FIXTURES) / "../../fuzz/corpus/yaml_reader";
    int regressions = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (!entry.path().filename().string().starts_with("regression-")) continue;
        ++regressions;
        std::string text = varnel::testing::read_file(entry.path());
        auto node = yaml::read(text);
        ASSERT_FALSE(node) << entry.path();
        EXPECT_TRUE(node.error().starts_with("line ")) << entry.path() << ": " << node.error();
    }
    EXPECT_EQ(regressions, 5);
}

TEST(YamlReader, TheParserWritesNothingToStandardError) {
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(yaml::read("a: [1, \"x\n"));
    EXPECT_FALSE(yaml::read("!e!x a: @b"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(YamlJson, KeysWithoutAJsonForm) {
    const char* cases[] = {"~: a", "[1]: a", "{a: 1}: b", "!t k: v", ".nan: x", "- {.inf: 1}"};
    for (const char* text : cases) {
        auto node = yaml::read(text);
        ASSERT_TRUE(node) << text << ": " << node.error();
        auto out = yaml::to_json(*node, json::Layout::Pretty);
        ASSERT_FALSE(out) << text;
        EXPECT_NE(out.error().find("mapping key has no JSON form"), std::string::npos) << out.error();
    }
    EXPECT_EQ(yaml::to_json(*yaml::read("? ~\n: a"), json::Layout::Pretty).error(),
              "line 1, column 3: a null mapping key has no JSON form");
}

TEST(YamlWriter, BlockLayout) {
    Json value = Json::parse(R"({"b": 1, "a": [true, null], "m": {"x": [{"p": 1, "q": [2, 3]}, [4, [5]], {}, []],
                                  "e": {}}, "s": "text"})");
    EXPECT_EQ(yaml::write(value),
              "a:\n"
              "- true\n"
              "- null\n"
              "b: 1\n"
              "m:\n"
              "  e: {}\n"
              "  x:\n"
              "  - p: 1\n"
              "    q:\n"
              "    - 2\n"
              "    - 3\n"
              "  - - 4\n"
              "    - - 5\n"
              "  - {}\n"
              "  - []\n"
              "s: text\n");
    EXPECT_EQ(yaml::write(Json(5)), "5\n");
    EXPECT_EQ(yaml::write(Json::object()), "{}\n");
    EXPECT_EQ(yaml::write(Json(nullptr)), "null\n");
}

// The words a YAML 1.1 reader takes for booleans or null are written quoted, in
// every case form, though our own YAML 1.2 reader would read them back as texts.
TEST(YamlWriter, QuotesTheWordsOfYaml11) {
    for (const char* word : {"yes", "Yes", "YES", "no", "No", "NO", "on", "On", "ON", "off", "Off", "OFF", "y", "Y",
                             "n", "N", "null", "Null", "~", "<<", "="}) {
        EXPECT_FALSE(yaml::is_plain_safe(word)) << word;
        std::string written = yaml::write(Json{{"k", word}});
        EXPECT_EQ(written.find(std::string("k: ") + word + "\n"), std::string::npos) << written;
    }
}

TEST(YamlWriter, QuotesTextsThatWouldReadBackAsSomethingElse) {
    const std::string texts[] = {
        "true", "False", "yes", "No", "on", "OFF", "y", "n", "null", "~", "", "123", "-5", "+5", "1e3", "0x1F",
        "0o7", ".5", ".inf", "-.inf", ".nan", "1:20", "2001-12-14", "1_000", " x", "x ", "a: b", "a:", "#x",
        "a #b", "-", "- x", "---", "...", "?", "? x", ":x", "[a]", "{a}", "*a", "&a", "!a", "|", ">", "'", "\"",
        "%x", "@x", "`x", "<<", "=", "line\nbreak", "tab\there", std::string("nul\0byte", 8), "bell\x07", "del\x7f", "bom\uFEFF",
        "nel\u0085", "sep\u2028", "\u00A0nbsp", "\\", "é", "😀 ok", "plain text", "a,b", "a-b", "x:y", "trailing#",
        std::string(2000, 'k'),
    };
    for (const auto& text : texts) {
        Json doc = {{text, text}, {"list", {text}}};
        std::string written = yaml::write(doc);
        auto back = yaml::read(written);
        ASSERT_TRUE(back) << varnel::base::debug_quote(text) << "\n" << written << back.error();
        auto json_text = yaml::to_json(*back, json::Layout::Compact);
        ASSERT_TRUE(json_text);
        EXPECT_EQ(*json_text, json::write(doc, json::Layout::Compact)) << written;
    }
    EXPECT_TRUE(yaml::is_plain_safe("plain text"));
    EXPECT_FALSE(yaml::is_plain_safe("true"));
}

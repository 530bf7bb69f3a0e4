/*
 * Follows YAML text through the reader into JSON, and JSON values through the writer and back.
 * yaml::read builds a node tree or gives an error with line and column; yaml::to_json turns the
 * tree into text and can fail by itself, since some YAML keys have no JSON counterpart. The reader
 * tests cover scalar types, aliases, faults and limits on depth and expansion. The writer tests
 * fix the block layout and then close the loop: what is written must read back as the same JSON.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/debug_text.h"
#include "support/json_parse.h"
#include "support/json_writer.h"
#include "support/yaml_json.h"
#include "support/yaml_reader.h"
#include "support/yaml_writer.h"

namespace yaml = varnel::support::yaml;
namespace json = varnel::support::json;
using Kind = yaml::Node::Kind;
using Json = nlohmann::json;

namespace {

// Folds failures of both stages into the returned text, so a table row can compare one string and
// a failure prints its reason. The prefix "error: " cannot be mistaken for compact JSON.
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
    // A few rules behind the rows: 007 is decimal 7, while 0o17 is octal 15, and 0o8 stays text
    // because 8 is no octal digit. Integers are exact up to 18446744073709551615; one more turns
    // into a double. Infinities and NaN become null, and so does 1e999, which overflows. Quotes
    // make a text of anything, but an explicit tag such as !!int wins over them. An unknown tag
    // becomes an object with the tag as its only key.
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
        {"[\"\\N\\_\\L\\P\\e\\/\\ \"]", "[\"\u0085\u00A0\u2028\u2029\\u001b/ \"]"},
    };
    for (const auto& c : cases) EXPECT_EQ(compact_json(c.yaml), c.json) << c.yaml;
}

TEST(YamlReader, KeepsDocumentOrderAndExpandsAliases) {
    // Only the prefix is compared, which asks for a refusal without fixing its wording.
    EXPECT_EQ(compact_json("b: 1\na: x\nc: [*x]" /* unknown anchor */).substr(0, 7), "error: ");
    // Each alias is written out as a full copy, since JSON has no references. Keys stay in the
    // order of the text, z before a.
    EXPECT_EQ(compact_json("base: &b {k: v, n: [1, 2]}\nz: *b\na: [*b, *b]"),
              R"({"base":{"k":"v","n":[1,2]},"z":{"k":"v","n":[1,2]},"a":[{"k":"v","n":[1,2]},{"k":"v","n":[1,2]}]})");
    EXPECT_EQ(compact_json("b: 1\na: x"), R"({"b":1,"a":"x"})");
}

TEST(YamlReader, RefusesFaultsWithPositions) {
    struct Case {
        std::string yaml;
        const char* error;
    };
    // Lines and columns count from 1. A duplicate is reported at the second key, with text keys in
    // quotes and the number 1 without. For the lone surrogate, the column is that of the closing
    // quote, just after the escape, and 55296 is 0xD800 in decimal.
    const Case cases[] = {
        {"a: 1\nb: 2\na: 3", "line 3, column 1: duplicate mapping key \"a\""},
        {"1: x\n1: y", "line 2, column 1: duplicate mapping key 1"},
        {"? [1, 2]\n: a\n? [1, 2]\n: b", "line 3, column 3: duplicate mapping key"},
        {"--- 1\n--- 2", "line 2, column 1: a second document; only one is allowed"},
        {"a: 1\n---\nb: 2", "line 2, column 1: a second document; only one is allowed"},
        {"&a [*a]", "line 1, column 5: an alias to the node that contains it"},
        {"&a {k: [1, *a]}", "line 1, column 12: an alias to the node that contains it"},
        {std::string("a: b\0c", 6), "line 1, column 5: the character U+0000 is not allowed"},
        {"a: \x1b[0m", "line 1, column 4: the character U+001B is not allowed"},
        {"x: \xC2\x80", "line 1, column 4: the character U+0080 is not allowed"},
        {"!!int x", "line 1, column 1: \"x\" is not a valid !!int"},
        {"!!str [1]", "line 1, column 1: the tag !!str on a sequence"},
        {"a: \"\\ud800\"", "line 1, column 11: invalid unicode: 55296"},
        {"a: [1, 2", "line 1, column 1: end of sequence flow not found"},
        {"a: b: c", "line 1, column 5: illegal map value"},
    };
    for (const auto& c : cases) {
        auto node = yaml::read(c.yaml);
        ASSERT_FALSE(node) << c.yaml;
        EXPECT_EQ(node.error(), c.error) << c.yaml;
    }
}

TEST(YamlReader, StopsResourceBombs) {
    // Exactly kMaxDepth levels must pass and one more must fail, which fixes the limit from both
    // sides. The error points at the bracket that opens level 129.
    std::string nested_ok = std::string(yaml::kMaxDepth, '[') + std::string(yaml::kMaxDepth, ']');
    EXPECT_TRUE(yaml::read(nested_ok));
    std::string too_deep = std::string(yaml::kMaxDepth + 1, '[') + std::string(yaml::kMaxDepth + 1, ']');
    EXPECT_EQ(yaml::read(too_deep).error(), "line 1, column 129: nesting deeper than 128 levels");
    // Has to come back as an error; a parser that recursed a million levels would exhaust the
    // stack.
    EXPECT_FALSE(yaml::read(std::string(1'000'000, '[')));

    std::string block;  // deep block mappings
    // Each line is indented one space more than the last, so every key opens a mapping inside the
    // one before: 400 levels without a single bracket.
    for (int i = 0; i < 400; ++i) block += std::string(i, ' ') + "k:\n";
    EXPECT_FALSE(yaml::read(block));

    // Billion laughs: nine levels of ten aliases each.
    std::string laughs = "a: &a [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n";
    // Each line has nine aliases to the line before, so the expanded leaves grow 9, 81, 729 and so
    // on, to 9^9 = 387,420,489 at i. The text stays under a kilobyte, so only a count of expanded
    // nodes can stop it.
    for (char c = 'b'; c <= 'i'; ++c) {
        std::string prev(1, static_cast<char>(c - 1));
        laughs += std::string(1, c) + ": &" + c + " [*" + prev + ",*" + prev + ",*" + prev + ",*" + prev + ",*" + prev +
                  ",*" + prev + ",*" + prev + ",*" + prev + ",*" + prev + "]\n";
    }
    auto bomb = yaml::read(laughs);
    ASSERT_FALSE(bomb);
    EXPECT_NE(bomb.error().find("aliases expand to more than 100000 nodes"), std::string::npos) << bomb.error();

    // Aliases that nest past the limit even though the text does not.
    std::string deep_alias = "a: &a " + std::string(100, '[') + std::string(100, ']') + "\nb: " + std::string(40, '[') +
                             "*a" + std::string(40, ']');
    EXPECT_NE(yaml::read(deep_alias).error().find("nesting deeper than 128 levels"), std::string::npos);
}

TEST(YamlJson, KeysWithoutAJsonForm) {
    // These texts are valid YAML, so read must succeed and the refusal must come from to_json. The
    // last one hides the key inside a sequence, so nested mappings are checked too.
    const char* cases[] = {"~: a", "[1]: a", "{a: 1}: b", "!t k: v", ".nan: x", "- {.inf: 1}"};
    for (const char* text : cases) {
        auto node = yaml::read(text);
        ASSERT_TRUE(node) << text << ": " << node.error();
        auto out = yaml::to_json(*node, json::Layout::Pretty);
        ASSERT_FALSE(out) << text;
        EXPECT_NE(out.error().find("mapping key has no JSON form"), std::string::npos) << out.error();
    }
    // The column is that of the key itself, after the question mark.
    EXPECT_EQ(yaml::to_json(*yaml::read("? ~\n: a"), json::Layout::Pretty).error(),
              "line 1, column 3: a null mapping key has no JSON form");
}

TEST(YamlWriter, BlockLayout) {
    Json value = Json::parse(R"({"b": 1, "a": [true, null], "m": {"x": [{"p": 1, "q": [2, 3]}, [4, [5]], {}, []],
                                  "e": {}}, "s": "text"})");
    // nlohmann::json keeps object keys sorted, so a precedes b whatever the source order. A
    // sequence starts at the indentation of its key, the first entry of a nested collection shares
    // the line of its dash, and empty collections are written as {} or [].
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

TEST(YamlWriter, QuotesTextsThatWouldReadBackAsSomethingElse) {
    // Groups of texts that need quotes for different reasons: words and numbers that resolve to
    // other types, characters with a meaning in YAML, outer spaces, and control or line-break
    // characters. Ordinary texts stand among them to show that they survive too. The last is
    // longer than the 1024 characters YAML allows for a key without a question mark.
    const std::string texts[] = {
        "true", "False", "yes", "No", "on", "OFF", "y", "n", "null", "~", "", "123", "-5", "+5", "1e3", "0x1F",
        "0o7", ".5", ".inf", "-.inf", ".nan", "1:20", "2001-12-14", "1_000", " x", "x ", "a: b", "a:", "#x",
        "a #b", "-", "- x", "---", "...", "?", "? x", ":x", "[a]", "{a}", "*a", "&a", "!a", "|", ">", "'", "\"",
        "%x", "@x", "`x", "<<", "=", "line\nbreak", "tab\there", std::string("nul\0byte", 8), "bell\x07", "del\x7f", "bom\uFEFF",
        "nel\u0085", "sep\u2028", "\u00A0nbsp", "\\", "é", "😀 ok", "plain text", "a,b", "a-b", "x:y", "trailing#",
        std::string(2000, 'k'),
    };
    for (const auto& text : texts) {
        // The text is tried as a key, as a mapping value and as a sequence item, since the rules
        // for plain text differ with the position.
        Json doc = {{text, text}, {"list", {text}}};
        std::string written = yaml::write(doc);
        auto back = yaml::read(written);
        ASSERT_TRUE(back) << varnel::support::debug_quote(text) << "\n" << written << back.error();
        auto json_text = yaml::to_json(*back, json::Layout::Compact);
        ASSERT_TRUE(json_text);
        // Text can be compared directly because the writer emits keys in the sorted order of doc
        // and the reader keeps the order it finds.
        EXPECT_EQ(*json_text, json::write(doc, json::Layout::Compact)) << written;
    }
    EXPECT_TRUE(yaml::is_plain_safe("plain text"));
    EXPECT_FALSE(yaml::is_plain_safe("true"));
}

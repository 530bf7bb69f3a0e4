/*
 * Checks the conversions between JSON, YAML and TOML, mostly by running the registered transforms
 * in process and comparing their flattened answers. Successful output is compared to the byte,
 * while most failures are matched only by the prefix that tells a reader's error from a writer's.
 * Later tests feed in oversized, deeply nested and NUL-bearing input, send fixtures through both
 * directions to show that no data is lost, and repeat two conversions through the command line
 * tool.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/files.h"
#include "common/run_tool.h"
#include "formats/json_parse.h"
#include "formats/json_writer.h"
#include "run_builtin.h"

using namespace varnel::testing;
using varnel::transforms::ClipboardContent;
using Json = nlohmann::json;
namespace json = varnel::formats::json;

namespace {

// Only the prefix of a reader's or writer's description is fixed.
void check_error_prefix(const char* id, const std::string& input, const std::string& prefix) {
    Answer answer = run_builtin(id, input);
    EXPECT_EQ(answer.kind, Answer::Kind::Error) << id << " of " << input;
    EXPECT_TRUE(answer.text.starts_with(prefix)) << id << " of " << input << ": " << answer.text;
    // The answer must be longer than the prefix, so an error that names no cause fails here.
    EXPECT_GT(answer.text.size(), prefix.size()) << "no description";
}

}  // namespace

TEST(JsonToYaml, SortedKeysAndScalars) {
    // Keys are sorted, and a text that YAML could read as another type is quoted, even the keys
    // "n" and "y", which older YAML takes for booleans. A float keeps a fraction so that it stays
    // a float: 1e16 becomes 1.0e+16. Of a repeated JSON key the last value wins.
    check({
        {"json_to_yaml", R"({"b": 1, "a": [true, null]})", text("a:\n- true\n- null\nb: 1\n")},
        {"json_to_yaml", "5", text("5\n")},
        {"json_to_yaml", R"("true")", text("\"true\"\n")},
        {"json_to_yaml", R"({"n": 1e21, "f": 100.0, "s": "123", "y": "yes", "k": {}})",
         text("f: 100.0\nk: {}\n\"n\": 1.0e+21\ns: \"123\"\n\"y\": \"yes\"\n")},
        {"json_to_yaml", R"({"a": 1, "a": 2})", text("a: 2\n")},
        {"json_to_yaml", "[1e-7, -6.02214076e23, 1.5e300, 1e16]", text("- 1.0e-7\n- -6.02214076e+23\n- 1.5e+300\n- 1.0e+16\n")},
    });
}

TEST(YamlToJson, DocumentOrderAndTypes) {
    // Unlike the other direction, this one keeps the document's key order. A scalar key such as 1
    // turns into text, infinity into null, and a tagged value into an object whose single key is
    // the tag. The words yes and on stay texts, while 0x10 is read as 16; an empty document is
    // null.
    check({
        {"yaml_to_json", "b: 1\na: x", text("{\n  \"b\": 1,\n  \"a\": \"x\"\n}")},
        {"yaml_to_json", "1: a\nv: .inf\nt: !point {x: 1}\ne: []",
         text("{\n  \"1\": \"a\",\n  \"v\": null,\n  \"t\": {\n    \"!point\": {\n      \"x\": 1\n    }\n  },\n  \"e\": []\n}")},
        {"yaml_to_json", "[yes, on, 1.5, 0x10, '7', ~]", text("[\n  \"yes\",\n  \"on\",\n  1.5,\n  16,\n  \"7\",\n  null\n]")},
        {"yaml_to_json", "", text("null")},
    });
    // These two are valid YAML, but a null or a list cannot be a JSON key, so the conversion fails
    // rather than the reading. The next three are refused by the reader: a second document, a
    // repeated key and an unclosed list.
    check_error_prefix("yaml_to_json", "~: a", "JSON conversion failed: ");
    check_error_prefix("yaml_to_json", "? [1, 2]\n: a", "JSON conversion failed: ");
    check_error_prefix("yaml_to_json", "a: 1\n---\nb: 2", "Invalid YAML: ");
    check_error_prefix("yaml_to_json", "a: 1\na: 2", "Invalid YAML: ");
    check_error_prefix("yaml_to_json", "a: [1", "Invalid YAML: ");
}

TEST(JsonToToml, TablesAndRefusals) {
    // Plain values are written before tables, so v moves ahead of pkg: after a [[pkg]] header it
    // would belong to that table.
    check({
        {"json_to_toml", R"({"name": "x", "deps": {"a": "1"}})", text("name = \"x\"\n\n[deps]\na = \"1\"\n")},
        {"json_to_toml", "{}", text("")},
        {"json_to_toml", R"({"pkg": [{"n": "a"}, {"n": "b"}], "v": [1, 2]})",
         text("v = [1, 2]\n\n[[pkg]]\nn = \"a\"\n\n[[pkg]]\nn = \"b\"\n")},
    });
    // TOML has no null, its root must be a table, and 18446744073709551615 is beyond a signed
    // 64-bit integer.
    for (const char* input : {R"({"a": null})", "[1, 2]", "5", R"({"n": 18446744073709551615})", R"({"a": [1, null]})"}) {
        check_error_prefix("json_to_toml", input, "TOML conversion failed: ");
    }
}

TEST(StructuredData, InvalidJsonAndMissingText) {
    for (const char* id : {"json_to_yaml", "json_to_toml"}) {
        // 1e999 is well formed but too large for a double; it is refused, not turned into
        // infinity.
        for (const char* input : {"", "  ", "{} x", "{\"a\": 1", "[1,]", "1e999"}) check_error_prefix(id, input, "Invalid JSON: ");
    }
    for (const char* id : {"json_to_yaml", "yaml_to_json", "json_to_toml"}) {
        EXPECT_EQ(run_builtin(id, ClipboardContent::with_image({1, 2, 3})), error("No text content")) << id;
    }
}

TEST(StructuredData, HostileInputsFailCleanly) {
    std::string deep_json = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_EQ(run_builtin("json_to_yaml", deep_json), error("Invalid JSON: nesting deeper than 128 levels"));
    check_error_prefix("json_to_toml", deep_json, "Invalid JSON: ");
    check_error_prefix("yaml_to_json", std::string(100000, '{'), "Invalid YAML: ");
    // Ten nested lists of aliases: a holds 10 texts and each later letter repeats the one before
    // ten times, so expanding j would give 10^10 texts from a few hundred bytes.
    std::string laughs = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
    for (char c = 'b'; c <= 'j'; ++c) {
        std::string p = "*" + std::string(1, static_cast<char>(c - 1));
        laughs += std::string(1, c) + ": &" + c + " [" + p + "," + p + "," + p + "," + p + "," + p + "," + p + "," + p +
                  "," + p + "," + p + "," + p + "]\n";
    }
    check_error_prefix("yaml_to_json", laughs, "Invalid YAML: ");
    // The explicit lengths matter: built from the bare literal, the string would end at the NUL
    // and the test would miss its subject.
    check_error_prefix("yaml_to_json", std::string("a: \0", 4), "Invalid YAML: ");
    check_error_prefix("json_to_yaml", std::string("{\"a\": \"\0\"}", 10), "Invalid JSON: ");
    // The JSON parser would stop at a NUL and take what stands before it.
    for (const char* id : {"json_to_yaml", "json_to_toml", "json_to_csv", "json_to_php", "json_to_csharp"}) {
        EXPECT_EQ(run_builtin(id, std::string("123\0junk", 8)),
                  error("Invalid JSON: line 1, column 4: the character U+0000 is not allowed")) << id;
    }
    // Nesting bombs are refused after their first few kilobytes, not after reading them whole.
    EXPECT_EQ(run_builtin("yaml_to_json", std::string(20'000'000, '[')),
              error("Invalid YAML: line 1, column 129: nesting deeper than 128 levels"));
    // A NUL escaped inside a JSON text is a character like any other.
    EXPECT_EQ(run_builtin("json_to_yaml", R"({"a": "x\u0000y"})"), text("a: \"x\\0y\"\n"));
    EXPECT_EQ(run_builtin("json_to_toml", R"({"a": "x\u0000y"})"), text("a = \"x\\u0000y\"\n"));
}

TEST(StructuredData, JsonToYamlAndBackKeepsTheData) {
    std::string original = fixture_text("data/api_response.json");
    auto yaml = run_builtin("json_to_yaml", original);
    // Stops here on failure, as the second conversion would otherwise be fed an error message.
    ASSERT_EQ(yaml.kind, Answer::Kind::Text) << yaml;
    auto back = run_builtin("yaml_to_json", yaml.text);
    ASSERT_EQ(back.kind, Answer::Kind::Text) << back << "\n" << yaml.text;
    // Same data, same number kinds, same texts: the pretty text of the original.
    EXPECT_EQ(back.text, json::write(json::parse(original).value(), json::Layout::Pretty));
}

TEST(StructuredData, YamlToJsonAndBackKeepsTheData) {
    auto first = run_builtin("yaml_to_json", fixture_text("data/compose.yaml"));
    ASSERT_EQ(first.kind, Answer::Kind::Text) << first;
    Json data = Json::parse(first.text);
    EXPECT_EQ(data["version"], "3.9");
    // The "<<" entry stays an ordinary key with its mapping below it; its content is not merged
    // into the service.
    EXPECT_EQ(data["services"]["web"]["<<"]["restart"], "unless-stopped");
    EXPECT_EQ(data["services"]["web"]["ports"], Json::parse(R"(["80:80", "443:443"])"));
    EXPECT_EQ(data["services"]["api"]["build"]["args"],
              Json::parse(R"({"NODE_ENV": "production", "DEBUG": false, "WORKERS": 4, "RATIO": 0.5,
                              "OCTAL_MODE": 493, "HEX_COLOR": 16746496, "ANSWER": "yes"})"));
    EXPECT_EQ(data["services"]["api"]["command"], "node server.js --port 3000\n");
    EXPECT_EQ(data["services"]["api"]["script"], "set -e\necho \"starting\"\n  indented line\n");
    // A set arrives as a tagged object whose members are keys with null values.
    EXPECT_EQ(data["services"]["api"]["tags"], Json::parse(R"({"!tag:yaml.org,2002:set": {"a": null, "b": null}})"));
    EXPECT_EQ(data["services"]["api"]["point"], Json::parse(R"({"!point": {"x": 1, "y": -2.5}})"));
    EXPECT_EQ(data["services"]["api"]["quoted"], "it's \"fine\"");
    EXPECT_EQ(data["services"]["api"]["unicode"], "café 😀");
    EXPECT_EQ(data["services"]["api"]["infinity"], nullptr);
    EXPECT_EQ(data["services"]["api"]["labels"]["version"], 1.1);
    EXPECT_EQ(data["volumes"], Json::parse(R"({"data": {}, "logs": null})"));
    // Document order is kept.
    EXPECT_LT(first.text.find("\"version\""), first.text.find("\"x-defaults\""));
    // Order is checked in the raw text, because Json sorts its object keys and would hide a
    // change. Sorted output would put "services" first and fail.
    EXPECT_LT(first.text.find("\"x-defaults\""), first.text.find("\"services\""));

    auto yaml = run_builtin("json_to_yaml", first.text);
    ASSERT_EQ(yaml.kind, Answer::Kind::Text) << yaml;
    auto second = run_builtin("yaml_to_json", yaml.text);
    ASSERT_EQ(second.kind, Answer::Kind::Text) << second;
    // The parsed values are compared, not the texts: json_to_yaml sorts the keys, so the second
    // text may differ from the first in order alone.
    EXPECT_EQ(Json::parse(second.text), data);
}

TEST(StructuredData, ThroughTheTool) {
    auto run = run_transform("json_to_yaml", R"({"b": 1, "a": [true, null]})", true);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "a:\n- true\n- null\nb: 1\n");
    run = run_transform("yaml_to_json", "a: 1\na: 2", true);
    // Through the tool a failed transform gives exit status 1 and a message on standard error that
    // starts with "Transform error: ", which the in-process answers leave out.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("Transform error: Invalid YAML: ")) << run.err;
}

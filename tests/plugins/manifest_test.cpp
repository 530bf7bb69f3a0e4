/*
 * Checks how plugin manifests are read from JSON and TOML text, validated, and loaded from a
 * folder. Text goes through one of two readers into a PluginManifest, and several tests compare
 * the results, so both formats have to agree on defaults. Reading and validating are separate
 * steps: the readers settle shape and types, while validate() settles empty and repeated ids. Many
 * failures are compared by their full display text, line and column included, so rewording a
 * message or moving a reported position breaks these cases.
 */
#include <gtest/gtest.h>

#include "common/temp_config.h"
#include "plugins/manifest.h"

using namespace varnel;
using namespace varnel::plugins;
using transforms::RuntimeType;

namespace {

// "ok", or the display text of the reading's error.
std::string json_outcome(const std::string& text) {
    auto m = read_plugin_manifest_json(text);
    return m ? "ok" : m.error().display();
}

std::string toml_outcome(const std::string& text) {
    auto m = read_plugin_manifest_toml(text);
    return m ? "ok" : m.error().display();
}

// Left without its closing brace so that a case can append more fields; with_transform adds the
// brace. The text is 83 characters long, and some expected columns below depend on that length.
const std::string kTransform = R"({"id": "t", "name": "T", "input_types": ["text/plain"], "output_type": "text/plain")";

// extra has to be empty or start with a comma, since it lands straight after the last field. 52
// characters come before kTransform, so extra starts at column 52 + 83 + 1 = 136.
std::string with_transform(const std::string& extra) {
    return R"({"plugin": {"id": "p", "name": "P"}, "transforms": [)" + kTransform + extra + "}]}";
}

}  // namespace

TEST(PluginManifest, MinimalManifestsReadWithDefaults) {
    auto json = read_plugin_manifest_json(R"({"plugin": {"id": "p", "name": "P"}})");
    ASSERT_TRUE(json) << json.error().display();
    EXPECT_EQ(json->version, 1u);
    EXPECT_TRUE(json->transforms.empty());
    EXPECT_TRUE(json->dependencies.empty());
    // The plugin's version defaults to the string "0.1.0", apart from the manifest's own version,
    // which is a number and defaults to 1.
    EXPECT_EQ(json->plugin, (PluginMetadata{"p", "P", "", "0.1.0", {}, {}, {}, {}, {}, {}}));
    auto toml = read_plugin_manifest_toml("[plugin]\nid = \"p\"\nname = \"P\"\n");
    ASSERT_TRUE(toml) << toml.error().display();
    // Whole-struct equality, so a default changed in one reader but not in the other fails here.
    EXPECT_EQ(*toml, *json);

    auto with_one = read_plugin_manifest_json(with_transform(""));
    ASSERT_TRUE(with_one);
    ASSERT_EQ(with_one->transforms.size(), 1u);
    const auto& t = with_one->transforms[0];
    EXPECT_EQ(t.description, "");
    EXPECT_EQ(t.runtime, RuntimeType::Native);
    EXPECT_FALSE(t.entry);
    // A config that was left out is JSON null, not an empty object, so code that reads it has to
    // allow for null.
    EXPECT_TRUE(t.config.is_null());
    auto toml_one = read_plugin_manifest_toml(
        "[plugin]\nid = \"p\"\nname = \"P\"\n[[transforms]]\nid = \"t\"\nname = \"T\"\n"
        "input_types = [\"text/plain\"]\noutput_type = \"text/plain\"\n");
    ASSERT_TRUE(toml_one) << toml_one.error().display();
    EXPECT_EQ(*toml_one, *with_one);
}

TEST(PluginManifest, UnknownKeysAreSkippedAtEveryLevel) {
    // x and extra appear twice without an error: the duplicate check covers known fields, not
    // skipped ones. A null author counts as absent, though a null name is refused in the error
    // table below.
    auto json = read_plugin_manifest_json(R"({"x": [1, {"y": null}], "x": 2,
        "plugin": {"id": "p", "name": "P", "author": null, "extra": {}, "extra": []},
        "transforms": [{"id": "t", "name": "T", "input_types": [], "output_type": "o", "runtime": "ai",
                        "more": true, "config": {"k": [1, "v"]}, "entry": "main.wasm"}]})");
    ASSERT_TRUE(json) << json.error().display();
    EXPECT_FALSE(json->plugin.author);
    EXPECT_EQ(json->transforms[0].runtime, RuntimeType::Ai);
    EXPECT_EQ(json->transforms[0].entry, "main.wasm");
    EXPECT_EQ(json->transforms[0].config.dump(), R"({"k":[1,"v"]})");

    // In TOML, keys after the [plugin] header belong to the plugin table.
    auto toml = read_plugin_manifest_toml(
        "extra = { a = [1, 2] }\n[plugin]\nid = \"p\"\nname = \"P\"\nversion = \"2.0\"\n"
        "dependencies = [\"x\"]\nstray = 1\n[[transforms]]\nid = \"t\"\nname = \"T\"\ninput_types = []\n"
        "output_type = \"o\"\nconfig = { n = 1.5, on = true, at = 1979-05-27, list = [[1], {}] }\n");
    ASSERT_TRUE(toml) << toml.error().display();
    EXPECT_EQ(toml->plugin.version, "2.0");
    // The list was written under [plugin], where dependencies is just another unknown key, so the
    // manifest's own list stays empty.
    EXPECT_TRUE(toml->dependencies.empty());
    // TOML config is converted to JSON. The date has no JSON type and becomes the string
    // "1979-05-27", and the keys come out in alphabetical order instead of the order written.
    EXPECT_EQ(toml->transforms[0].config.dump(), R"({"at":"1979-05-27","list":[[1],{}],"n":1.5,"on":true})");
}

TEST(PluginManifest, PositionalRecords) {
    // A record may also be an array whose values follow the field order, with trailing optional
    // fields left out. Transform u stops after five values, so its runtime falls back to native,
    // while null is accepted in t's seventh place.
    auto m = read_plugin_manifest_json(
        R"([7, ["p", "P", "d", "1.0", "me"], [["t", "T", "", ["a"], "b", "wasm", null, {"c": 1}], ["u", "U", "", [], "o"]]])");
    ASSERT_TRUE(m) << m.error().display();
    EXPECT_EQ(m->version, 7u);
    EXPECT_EQ(m->plugin.author, "me");
    EXPECT_EQ(m->transforms[0].runtime, RuntimeType::Wasm);
    EXPECT_EQ(m->transforms[1].runtime, RuntimeType::Native);
    EXPECT_TRUE(read_plugin_manifest_toml("plugin = [\"p\", \"P\"]\ntransforms = [[\"t\", \"T\", \"\", [], \"o\"]]\n"));
}

TEST(PluginManifest, RefusalsNameTheFaultAndWhereItIs) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Columns count from 1 and point at the start of a bad value or repeated key, or at the
    // bracket that closes a record with something missing: the second "name" opens at 37, and the
    // object without an id closes at 24. A short positional record reports the struct's full size,
    // not the least it accepts: two values are enough for plugin, though the message says 10.
    // Runtime names match by exact case; extra starts at 136 and 13 characters precede the value,
    // giving column 149.
    const Case cases[] = {
        {R"({"plugin": {"id": "p", "name": "P", "name": "Q"}})", "JSON error: duplicate field `name` at line 1 column 37"},
        {R"({"plugin": {"name": "P"}})", "JSON error: missing field `id` at line 1 column 24"},
        {"{}", "JSON error: missing field `plugin` at line 1 column 2"},
        {R"({"plugin": {"id": "p", "name": null}})",
         "JSON error: invalid type: null, expected a string at line 1 column 32"},
        {with_transform(R"(, "runtime": "Native")"),
         "JSON error: unknown variant `Native`, expected one of `native`, `wasm`, `javascript`, `ai` at line 1 column "
         "149"},
        {with_transform(R"(, "runtime": "")"),
         "JSON error: unknown variant ``, expected one of `native`, `wasm`, `javascript`, `ai` at line 1 column 149"},
        {R"({"version": -1, "plugin": ["p", "P"]})",
         "JSON error: invalid value: integer -1, expected an unsigned 32-bit integer at line 1 column 13"},
        {R"({"version": 4294967296, "plugin": ["p", "P"]})",
         "JSON error: invalid value: integer 4294967296, expected an unsigned 32-bit integer at line 1 column 13"},
        {R"({"version": 1.5, "plugin": ["p", "P"]})",
         "JSON error: invalid type: floating-point number 1.5, expected an unsigned 32-bit integer at line 1 column 13"},
        {R"({"plugin": ["p", "P"], "dependencies": "x"})",
         "JSON error: invalid type: string \"x\", expected a list at line 1 column 40"},
        {R"({"plugin": ["p"]})", "JSON error: invalid length 1, expected struct PluginMetadata with 10 elements at "
                                 "line 1 column 16"},
        {R"([1])", "JSON error: invalid length 1, expected struct PluginManifest with 4 elements at line 1 column 3"},
        {R"({"plugin": ["p", "P"], "transforms": [["t", "T", "", []]]})",
         "JSON error: invalid length 4, expected struct ManifestTransform with 8 elements at line 1 column 56"},
        {R"({"plugin": "p"})", "JSON error: invalid type: string \"p\", expected struct PluginMetadata at line 1 column 12"},
        {R"({"plugin": ["p", "P"], "transforms": [true]})",
         "JSON error: invalid type: boolean true, expected struct ManifestTransform at line 1 column 39"},
        {"\"manifest\"", "JSON error: invalid type: string \"manifest\", expected struct PluginManifest at line 1 column 1"},
        {R"({"plugin": ["p", "P"]} {"plugin": ["q", "Q"]})",
         "JSON error: trailing characters after the JSON value at line 1 column 24"},
        {"\xEF\xBB\xBF{\"plugin\": [\"p\", \"P\"]}", "JSON error: byte-order mark before the JSON value at line 1 column 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(json_outcome(c.text), c.error) << c.text;
    // The largest unsigned 32-bit value, one below the refused 4294967296, so the two cases pin
    // the upper bound.
    EXPECT_EQ(json_outcome(R"({"version": 4294967295, "plugin": ["p", "P"]})"), "ok");

    // TOML errors add the key path and an excerpt whose caret sits under the reported column. The
    // 10 characters of `version = ` put the value at column 11.
    EXPECT_EQ(toml_outcome("version = \"1\"\n[plugin]\nid = \"p\"\nname = \"P\"\n"),
              "TOML parse error: invalid type: string \"1\", expected an unsigned 32-bit integer, for key `version` at "
              "line 1 column 11\n  |\n1 | version = \"1\"\n  |           ^");
    // A float is refused even when it is a whole number: 1.0 is not read as 1.
    EXPECT_TRUE(toml_outcome("version = 1.0\n[plugin]\nid = \"p\"\nname = \"P\"\n")
                    .starts_with("TOML parse error: invalid type: floating-point number 1.0, expected an unsigned"));
    // Just the prefix, the line and the quoted source are pinned; the wording and the column are
    // left open.
    std::string duplicate = toml_outcome("[plugin]\nid = \"p\"\nname = \"P\"\nname = \"Q\"\n");
    EXPECT_TRUE(duplicate.starts_with("TOML parse error: ")) << duplicate;
    EXPECT_NE(duplicate.find("at line 4 column"), std::string::npos) << duplicate;
    EXPECT_NE(duplicate.find("4 | name = \"Q\""), std::string::npos) << duplicate;
    EXPECT_EQ(toml_outcome("[plugin]\nid = \"p\"\nname = \"P\"\n[[transforms]]\nid = \"t\"\nname = \"T\"\n"
                           "input_types = \"text\"\noutput_type = \"o\"\n"),
              "TOML parse error: invalid type: string \"text\", expected a list, for key `transforms[0].input_types` "
              "at line 7 column 15\n  |\n7 | input_types = \"text\"\n  |               ^");
}

TEST(PluginManifest, Validation) {
    // Fills the struct directly, so validate() is reached without going through a reader.
    auto manifest = [](std::string id, std::string name, std::vector<std::string> transform_ids) {
        PluginManifest m;
        m.plugin.id = std::move(id);
        m.plugin.name = std::move(name);
        for (auto& t : transform_ids) m.transforms.push_back(ManifestTransform{t, "n", "", {}, "o"});
        return m;
    };
    struct Case {
        PluginManifest m;
        std::string outcome;
    };
    // Checks stop at the first fault: plugin id, then name, then the transforms in order. With
    // "a", "", "a" the empty id is reported before the second a is reached. Ids are compared as
    // they stand: a single space counts as an id, and a and A differ.
    const Case cases[] = {
        {manifest("", "", {}), "Plugin error: Plugin ID is required"},
        {manifest("p", "", {}), "Plugin error: Plugin name is required"},
        {manifest(" ", "n", {}), "ok"},
        {manifest("p", "n", {"a", "b", "a"}), "Plugin error: Duplicate transform ID: a"},
        {manifest("p", "n", {"a", "", "a"}), "Plugin error: Transform ID is required"},
        {manifest("p", "n", {"a", "A"}), "ok"},
    };
    for (const auto& c : cases) {
        auto valid = c.m.validate();
        EXPECT_EQ(valid ? "ok" : valid.error().display(), c.outcome) << c.m.plugin.id;
    }
}

TEST(PluginManifest, LoadFromDirPrefersJsonAndReportsWhatFailed) {
    varnel::testing::TempConfigHome home;
    const std::string toml = "[plugin]\nid = \"p\"\nname = \"P\"\n";
    home.write("both/plugin.json", R"({"plugin": {"id": "from-json", "name": "J"}})");
    home.write("both/plugin.toml", toml);
    EXPECT_EQ(PluginManifest::load_from_dir(home.config_dir() / "both")->plugin.id, "from-json");

    // A plugin.json that exists is final, even when it fails: the valid TOML beside it is not
    // tried. The text is one character long, so its end is reported at column 2.
    home.write("broken/plugin.json", "{");
    home.write("broken/plugin.toml", toml);
    auto broken = PluginManifest::load_from_dir(home.config_dir() / "broken");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind(), AppError::Kind::Json);
    EXPECT_EQ(broken.error().display(), "JSON error: unexpected end of text, expected a string key at line 1 column 2");

    home.write("toml-only/plugin.toml", toml);
    EXPECT_EQ(PluginManifest::load_from_dir(home.config_dir() / "toml-only")->plugin.id, "p");
    home.write("bad-toml/plugin.toml", "[plugin\n");
    EXPECT_EQ(PluginManifest::load_from_dir(home.config_dir() / "bad-toml").error().kind(), AppError::Kind::TomlParse);

    // The name holds a quote and a backslash to show that the message escapes both inside its
    // quoted path.
    auto odd = home.config_dir() / "we\"ird\\name";
    std::filesystem::create_directories(odd);
    auto none = PluginManifest::load_from_dir(odd);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().display(),
              "Plugin error: No plugin manifest found in \"" + home.config_dir().string() + "/we\\\"ird\\\\name\"");

    // A lone E9 byte is an accented e in Latin-1 but an incomplete sequence in UTF-8. The encoding
    // is refused as an IO error, not as a JSON one.
    home.write("latin1/plugin.json", "{\"plugin\": {\"id\": \"p\", \"name\": \"caf\xE9\"}}");
    auto latin1 = PluginManifest::load_from_dir(home.config_dir() / "latin1");
    ASSERT_FALSE(latin1);
    EXPECT_EQ(latin1.error().display(), "IO error: file is not valid UTF-8");

    // A directory named plugin.json still counts as present, so the load fails with the system's
    // own error, EISDIR, instead of moving on to the TOML file.
    std::filesystem::create_directories(home.config_dir() / "folder/plugin.json");
    home.write("folder/plugin.toml", toml);
    EXPECT_EQ(PluginManifest::load_from_dir(home.config_dir() / "folder").error().display(),
              "IO error: Is a directory (os error 21)");
}

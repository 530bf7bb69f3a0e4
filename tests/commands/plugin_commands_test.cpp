/*
 * Calls the plugin and pack commands by name and checks their JSON answers against the transform
 * listing and the saved config file. Plugins, packs and config are read from the fixture's home
 * directory, so a test puts its files there first, then calls start(), and issues commands after
 * that. The parts meet in the dotted id: transform "upper" of plugin "partial" is "partial.upper"
 * in summaries, detail rows, the listing and the saved entries. After a change the tests look at
 * memory through further commands and at the disk through saved_config, because a failed save
 * leaves the two different.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "command_fixture.h"
#include "packs/registry.h"
#include "transforms/model_json.h"

using namespace varnel;
using commands::Answer;
using nlohmann::json;
using nlohmann::ordered_json;
using varnel::testing::CommandTestOnFiles;

namespace {

namespace fs = std::filesystem;

// The fixture plugins (text-tools in JSON, data-tools in TOML, broken-tools that
// does not load) and one whose second transform cannot register (no such runtime).
class PluginCommands : public CommandTestOnFiles {
protected:
    // Has to run before start(); the tests that use it look for these plugins straight after the
    // core comes up.
    void with_plugins() {
        // The recursive copy creates the target "plugins" directory but not its parents, so the
        // config directory must exist first.
        fs::create_directories(home.config_dir());
        fs::copy(fs::path(VARNEL_TEST_FIXTURES) / "plugins", home.config_dir() / "plugins", fs::copy_options::recursive);
        // "later" sits between two transforms that do register, so a listing that dropped it would
        // shift "trim" from index 2 to index 1 and show up in both the count and the order.
        home.write("plugins/partial/plugin.json", R"({"plugin": {"id": "partial", "name": "Partial", "license": "MIT"},
          "transforms": [
            {"id": "upper", "name": "Up", "description": "d", "input_types": ["text/plain"], "output_type": "text/plain"},
            {"id": "later", "name": "Later", "description": "Runs some day", "input_types": ["text/html"],
             "output_type": "text/plain", "runtime": "wasm"},
            {"id": "trim", "name": "Trim", "input_types": ["text/plain"], "output_type": "text/plain"}]})");
    }

    // Returns a copy of the first entry with this id. The entries are const here, so each must
    // have an "id": reading a missing key from a const JSON object is undefined.
    ordered_json by_id(const ordered_json& list, const std::string& id) {
        for (const auto& item : list) {
            if (item["id"] == id) return item;
        }
        ADD_FAILURE() << id << " not listed";
        return {};
    }
    // A snapshot of id to switch state. Being a map, two snapshots compare equal whatever order
    // the listing had, which lets a test compare the whole state before and after a command.
    std::map<std::string, bool> listed_enabled() {
        std::map<std::string, bool> flags;
        for (const auto& entry : value("get_transforms")) flags[entry["id"]] = entry["enabled"];
        return flags;
    }
};

}  // namespace

TEST_F(PluginCommands, NoPluginsNoSummaries) {
    start();
    // With nothing installed the list is an empty array, while details for an unknown plugin are
    // null; neither is an error.
    EXPECT_EQ(call("get_plugins"), Answer::json_text("[]"));
    EXPECT_EQ(call("get_plugin_details", {{"pluginId", "text-tools"}}), Answer::null());
}

TEST_F(PluginCommands, SummariesCountEveryManifestTransformUnderDottedIds) {
    with_plugins();
    start();
    auto plugins = value("get_plugins");
    std::vector<std::string> ids;
    for (const auto& p : plugins) ids.push_back(p["id"]);
    // Sorted so that the check does not depend on the order in which plugins were loaded.
    // "broken-tools" must be absent, as a plugin that fails to load has no summary.
    std::ranges::sort(ids);
    EXPECT_EQ(ids, (std::vector<std::string>{"data-tools", "partial", "text-tools"}));
    // The dump keeps the order in which fields were inserted, so this compares the key order as
    // well as the values.
    EXPECT_EQ(by_id(plugins, "data-tools").dump(),
              R"({"id":"data-tools","name":"Data Tools","description":"JSON, YAML, TOML and CSV","version":"0.1.0",)"
              R"("author":null,"enabled":true,"transform_count":5,"transform_ids":["data-tools.json_to_yaml",)"
              R"("data-tools.yaml_to_json","data-tools.json_to_toml","data-tools.csv_to_markdown","data-tools.csv_to_sql"]})");
    auto partial = by_id(plugins, "partial");
    // Three, although "later" never registered: the count and the ids follow the manifest and not
    // the registry.
    EXPECT_EQ(partial["transform_count"], 3);
    EXPECT_EQ(partial["transform_ids"], json::array({"partial.upper", "partial.later", "partial.trim"}));
    EXPECT_EQ(by_id(plugins, "text-tools")["author"], "Varnel tests");
}

// Rows take the manifest's fields and the state of the transform registered under
// the dotted id; one that never registered is listed off, without a hotkey.
TEST_F(PluginCommands, DetailsMatchRowsOnTheDottedId) {
    with_plugins();
    start();
    // Switched off before the details are read, so that one row differs from its neighbours and
    // shows that the state comes from the live transform.
    ASSERT_EQ(call("set_transform_enabled", {{"transformId", "text-tools.reverse"}, {"enabled", false}}), Answer::null());
    auto details = value("get_plugin_details", {{"pluginId", "text-tools"}});
    std::vector<std::string> keys;
    for (const auto& [key, v] : details.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "description", "version", "author", "homepage", "license",
                                              "enabled", "transforms"}));
    // Absent manifest fields are written as null; the key list above shows that they are not left
    // out.
    EXPECT_EQ(details["homepage"], nullptr);
    EXPECT_EQ(details["license"], nullptr);
    // Stops the test when rows are missing, because indexing past the end of a non-const JSON
    // array pads it with nulls instead of failing.
    ASSERT_EQ(details["transforms"].size(), 8u);
    EXPECT_EQ(details["transforms"][0].dump(),
              R"({"id":"text-tools.uppercase","name":"Upper case","description":"","input_types":["text/plain"],)"
              R"("output_type":"text/plain","source":{"plugin":"text-tools"},"enabled":true,"hotkey":null,)"
              R"("runtime":"native"})");
    EXPECT_EQ(details["transforms"][2]["enabled"], false);  // reverse

    auto partial = value("get_plugin_details", {{"pluginId", "partial"}});
    EXPECT_EQ(partial["license"], "MIT");
    // Row 1 is the transform without a runtime. It keeps its place in the manifest and shows the
    // manifest's own runtime name, with enabled false because there is no registered state to
    // read.
    EXPECT_EQ(partial["transforms"][1].dump(),
              R"({"id":"partial.later","name":"Later","description":"Runs some day","input_types":["text/html"],)"
              R"("output_type":"text/plain","source":{"plugin":"partial"},"enabled":false,"hotkey":null,)"
              R"("runtime":"wasm"})");
    EXPECT_EQ(partial["transforms"][0]["enabled"], true);

    // Ids match exactly: another case or a trailing blank finds nothing, and a plugin that did not
    // load is as unknown as an empty id.
    for (const std::string id : {"Text-Tools", "text-tools ", "broken-tools", ""}) {
        EXPECT_EQ(call("get_plugin_details", {{"pluginId", id}}), Answer::null()) << id;
    }
}

TEST_F(PluginCommands, SwitchingAPluginSwitchesItsRegisteredTransformsAndKeepsItsSettings) {
    with_plugins();
    // The nested settings value is there to be carried through the save; the command changes
    // nothing but the flag beside it.
    home.write("config.json", R"({"plugins": {"text-tools": {"enabled": true, "settings": {"k": [1, {"b": 2, "a": 1}]}}}})");
    start();
    auto before = listed_enabled();
    EXPECT_EQ(call("set_plugin_enabled", {{"pluginId", "text-tools"}, {"enabled", false}}), Answer::null());

    EXPECT_EQ(by_id(value("get_plugins"), "text-tools")["enabled"], false);
    EXPECT_EQ(value("get_plugin_details", {{"pluginId", "text-tools"}})["enabled"], false);
    auto saved = varnel::testing::saved_config(home);
    EXPECT_FALSE(saved.plugins.at("text-tools").enabled);
    // Compares parsed values, so the order of "a" and "b" in the file does not matter while the
    // order inside the array does.
    EXPECT_EQ(saved.plugins.at("text-tools").settings.at("k"), json::parse(R"([1, {"a": 1, "b": 2}])"));
    auto after = listed_enabled();
    for (const auto& [id, enabled] : after) {
        if (id.starts_with("text-tools.")) {
            EXPECT_FALSE(enabled) << id;
            // at() throws when there is no entry, so this also demands that the switch wrote one
            // for every registered transform of the plugin.
            EXPECT_FALSE(saved.transforms.at(id).enabled) << id;
        } else {
            EXPECT_EQ(enabled, before[id]) << id;
            // The config written above had no transform entries, so one appearing here would mean
            // the switch touched a transform of somebody else.
            EXPECT_FALSE(saved.transforms.contains(id)) << id;
        }
    }

    // An id no plugin has: only its entry is written.
    EXPECT_EQ(call("set_plugin_enabled", {{"pluginId", "nobody"}, {"enabled", false}}), Answer::null());
    // The unknown id is accepted and remembered, not refused; the unchanged listing below shows
    // that no transform followed it.
    EXPECT_FALSE(varnel::testing::saved_config(home).plugins.at("nobody").enabled);
    EXPECT_EQ(listed_enabled(), after);
}

TEST_F(PluginCommands, AFailedSaveOfThePluginEntryIsTheAnswerAndNoTransformChanges) {
    with_plugins();
    start();
    auto before = listed_enabled();
    break_saves();
    // The plugin's entry is saved before its transforms are switched, so a failure at that first
    // save ends the call with every transform as it was.
    auto answer = call("set_plugin_enabled", {{"pluginId", "text-tools"}, {"enabled", false}});
    EXPECT_TRUE(!answer.ok && answer.text.starts_with("IO error: ")) << answer.text;
    EXPECT_EQ(listed_enabled(), before);
    EXPECT_EQ(by_id(value("get_plugins"), "text-tools")["enabled"], false);  // memory keeps the entry
}

TEST_F(PluginCommands, PacksInListOrderAndTheFirstOfAnId) {
    // The file order differs from the "order" values on purpose: "late" comes first here but has
    // order 5 and must be listed last. The two "dup" packs share order 1 and keep their file order
    // between them.
    home.write("packs.json", R"({"packs": [
      {"id": "late", "name": "Late", "description": "", "order": 5, "transforms": ["clean_text"]},
      {"id": "dup", "name": "First", "description": "", "order": 1, "icon": "i", "color": "#000",
       "features": ["f"], "transforms": ["clean_text", "clean_text"],
       "transform_details": [{"transform_id": "announced", "coming_soon": true}]},
      {"id": "dup", "name": "Second", "description": "", "order": 1, "transforms": []}]})");
    start();
    // The count of 3 for the first "dup" is its two "clean_text" entries, not merged, plus
    // "announced", which appears in the details alone. That detail's coming_soon does not make the
    // pack itself coming soon.
    EXPECT_EQ(call("get_packs"),
              Answer::json_text(
                  R"([{"id":"dup","name":"First","description":"","features":["f"],"transform_count":3,)"
                  R"("coming_soon":false,"icon":"i","color":"#000"},)"
                  R"({"id":"dup","name":"Second","description":"","features":[],"transform_count":0,)"
                  R"("coming_soon":false,"icon":null,"color":null},)"
                  R"({"id":"late","name":"Late","description":"","features":[],"transform_count":1,)"
                  R"("coming_soon":false,"icon":null,"color":null}])"));
    // Both packs with this id are listed, but a lookup reaches just the first of them.
    EXPECT_EQ(value("get_pack", {{"packId", "dup"}})["name"], "First");
    EXPECT_EQ(call("get_pack", {{"packId", "late"}}).text, transforms::compact(packs::to_json(*core().get_pack("late"))));
    for (const std::string id : {"Late", "none", ""}) EXPECT_EQ(call("get_pack", {{"packId", id}}), Answer::null()) << id;
}

/*
 * Tests the commands that list, search, run and switch transforms. Transforms come from the
 * built-in registry or are added by a test as small lambdas, and the answers are compared with the
 * core's own serialisation or with literal JSON. A run has three endings that must stay apart: a
 * success, an outcome with success false, and a rejected call. Switching a transform affects both
 * listings and later runs, and it saves the config. Tests on the OnFiles fixture write config or
 * packs first and then call start().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "app_core/pack_listing.h"
#include "command_fixture.h"
#include "transforms/model_json.h"

using namespace varnel;
using commands::Answer;
using nlohmann::json;
using nlohmann::ordered_json;
using transforms::ClipboardContent;
using transforms::TransformResult;
using varnel::testing::CommandTest;
using varnel::testing::CommandTestOnFiles;

namespace {

using TransformCommands = CommandTest;
using TransformCommandsOnFiles = CommandTestOnFiles;

// Keeps the order and any duplicates, so comparing two results also checks that nothing is listed
// twice. An id that is not a string throws.
std::vector<std::string> ids_of(const ordered_json& entries) {
    std::vector<std::string> ids;
    for (const auto& entry : entries) ids.push_back(entry["id"].get<std::string>());
    return ids;
}

// Works byte by byte, so it suits ASCII queries and is no model for how accented letters are
// folded. The cast is needed because tolower is undefined for negative values, which bytes above
// 127 can be in a signed char.
std::string ascii_lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// The listings answer the state in force as the page reads it.
TEST_F(TransformCommands, ListingsAnswerTheStateInForce) {
    auto listing = value("get_transforms");
    // Must hold before the first entry is indexed below.
    ASSERT_EQ(listing.size(), core().transform_registry->count());
    std::vector<std::string> keys;
    for (const auto& [key, v] : listing[0].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "description", "input_types", "output_type", "source",
                                              "enabled", "hotkey", "runtime"}));
    // The command adds nothing of its own: its text is the core's list in compact form.
    EXPECT_EQ(call("get_transforms").text, transforms::compact(transforms::to_json(core().list_transforms())));
    EXPECT_EQ(call("get_transforms_by_pack").text, transforms::compact(app_core::to_json(core().get_transforms_by_pack())));

    // Created switched off and never saved: listed as it runs (switched off).
    for (const auto& entry : listing) {
        if (entry["id"] == "custom_api") {
            EXPECT_EQ(entry["enabled"], false);
        }
    }

    // A switched-off transform is listed like the others, by both listings.
    EXPECT_EQ(call("set_transform_enabled", {{"transformId", "clean_text"}, {"enabled", false}}), Answer::null());
    for (const auto& entry : value("get_transforms")) {
        if (entry["id"] == "clean_text") {
            EXPECT_EQ(entry["enabled"], false);
        }
    }
    // The check in the loop runs just for a matching entry, so without this flag a pack listing
    // that dropped the switched-off transform would pass.
    bool seen = false;
    for (const auto& pack : value("get_transforms_by_pack")) {
        for (const auto& entry : pack["transforms"]) {
            if (entry["id"] != "clean_text") continue;
            EXPECT_EQ(entry["enabled"], false);
            seen = true;
        }
    }
    EXPECT_TRUE(seen);
}

TEST_F(TransformCommands, SearchMatchesNameThenDescriptionWithFullLowerCasing) {
    auto echo = [](const ClipboardContent& c) -> Result<TransformResult> { return TransformResult::ok_text(*c.text); };
    // The accented capital in the query "ÉCRIRE AU CAFÉ" has to be folded beyond ASCII to match
    // this name.
    add_transform("test.cafe", "Écrire au café", "Plain words", echo);
    add_transform("test.zork", "Zed", "Finds ZORK in zork text", echo);
    // Taken after both transforms were added, as an empty query must list them too.
    const auto all = ids_of(value("get_transforms"));

    // Works out the expected hits from the current listing, so new built-in transforms do not
    // break the test. The query has to be lower case already, because only the name and
    // description are folded here.
    auto expected_ascii = [&](const std::string& query) {
        std::vector<std::string> ids;
        for (const auto& entry : value("get_transforms")) {
            std::string name = ascii_lower(entry["name"]), description = ascii_lower(entry["description"]);
            if (name.find(query) != std::string::npos || description.find(query) != std::string::npos) {
                ids.push_back(entry["id"]);
            }
        }
        return ids;
    };
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", all},
        {"JSON", expected_ascii("json")},
        {" json ", expected_ascii(" json ")},
        {"ÉCRIRE AU CAFÉ", {"test.cafe"}},
        {"zork", {"test.zork"}},  // name no, description twice: listed once
        {" zork ", {"test.zork"}},
        {"  zork", {}},  // blanks are part of the query
        {"no transform says this", {}},
    };
    for (const auto& [query, ids] : cases) {
        // Compared as ordered lists: hits stay in listing order, and a match in the name does not
        // move ahead of one in the description.
        EXPECT_EQ(ids_of(value("search_transforms", {{"query", query}})), ids) << query;
    }
}

TEST_F(TransformCommands, ExecuteAnswersOutcomesAndRejectsErrors) {
    // Reports whether text was present and how many bytes it had, which tells an empty text from a
    // missing one.
    add_transform("test.sizes", "Sizes", "", [](const ClipboardContent& c) -> Result<TransformResult> {
        return TransformResult::ok_text(c.text ? "text of " + std::to_string(c.text->size()) : "no text");
    });
    // Fails through the error side of the result, unlike a transform that answers with success
    // false.
    add_transform("test.error", "Error", "", [](const ClipboardContent&) -> Result<TransformResult> {
        return std::unexpected(AppError::transform("bad input"));
    });
    EXPECT_EQ(call("execute_transform", {{"transformId", "base64_encode_text"}, {"content", "hello"}}),
              Answer::json_text(R"({"success":true,"content":{"content_type":"PlainText","text":"aGVsbG8=",)"
                                R"("html":null},"error":null,"warnings":[]})"));
    // Empty content is still passed on as text, of size 0.
    EXPECT_EQ(value("execute_transform", {{"transformId", "test.sizes"}, {"content", ""}})["content"]["text"],
              "text of 0");
    // Two blanks, the letter, a blank and the line break make 5, so the content arrives untrimmed.
    EXPECT_EQ(value("execute_transform", {{"transformId", "test.sizes"}, {"content", "  a \n"}})["content"]["text"],
              "text of 5");
    // Text given to an image transform is an outcome with success false, not a rejected call. One
    // piece of the expected text uses the delimiter x because it contains a bracket followed by a
    // quote, which would end a plain raw string.
    EXPECT_EQ(call("execute_transform", {{"transformId", "background_removal"}, {"content", "x"}}),
              Answer::json_text(R"({"success":false,"content":null,"error":"Clipboard content is not compatible with )"
                                R"x(transform 'background_removal' (expected [\"image/png\", \"image/jpeg\"])",)x"
                                R"("warnings":[]})"));
    // An unknown id and an error returned by the transform itself both reject the call.
    EXPECT_EQ(call("execute_transform", {{"transformId", "nope"}, {"content", "x"}}),
              Answer::error("Transform not found: nope"));
    EXPECT_EQ(call("execute_transform", {{"transformId", "test.error"}, {"content", "x"}}),
              Answer::error("Transform error: bad input"));
    ASSERT_EQ(call("set_transform_enabled", {{"transformId", "clean_text"}, {"enabled", false}}), Answer::null());
    // A disabled transform does not run, but the call still succeeds and carries the reason in the
    // outcome.
    EXPECT_EQ(call("execute_transform", {{"transformId", "clean_text"}, {"content", "x"}}),
              Answer::json_text(R"({"success":false,"content":null,"error":"Transform 'clean_text' is disabled",)"
                                R"("warnings":[]})"));
    // Nothing stores into the last-result slot.
    EXPECT_EQ(call("get_last_result"), Answer::null());
}

TEST_F(TransformCommandsOnFiles, EnableSwitchChecksAiAndSaves) {
    // AI is on and a default provider is named, but the provider list is empty, so the check gets
    // as far as the missing key.
    home.write("config.json", R"({"ai": {"enabled": true, "default_provider": "openai", "providers": {}}})");
    start();
    const std::string before = config_text();
    const std::string no_key =
        "Config error: AI transforms require an API key. Please configure your AI provider in Settings → AI "
        "Providers.";
    EXPECT_EQ(call("set_transform_enabled", {{"transformId", "ai_summarize"}, {"enabled", true}}), Answer::error(no_key));
    // An unknown id is refused in both directions, so switching off does not leave an entry behind
    // for it.
    for (bool enabled : {true, false}) {
        EXPECT_EQ(call("set_transform_enabled", {{"transformId", "no_such"}, {"enabled", enabled}}),
                  Answer::error("Transform not found: no_such"));
    }
    EXPECT_EQ(config_text(), before);

    // The provider still has no key, so both AI conditions now fail; the message expected below
    // shows that the disabled switch is reported first.
    ASSERT_TRUE(core().config_store->update([](config::AppConfig& c) { c.ai.enabled = false; }));
    // Taken again because the update above has rewritten the file.
    const std::string off = config_text();
    EXPECT_EQ(call("set_transform_enabled", {{"transformId", "ai_summarize"}, {"enabled", true}}),
              Answer::error("Config error: AI transforms are disabled. Please enable AI transforms in Settings → AI "
                            "Providers first."));
    EXPECT_EQ(config_text(), off);
    // Switching off never checks, and always saves.
    EXPECT_EQ(call("set_transform_enabled", {{"transformId", "ai_summarize"}, {"enabled", false}}), Answer::null());
    // at() throws without an entry, so the switch must have been written even though the AI check
    // would refuse the opposite direction.
    EXPECT_FALSE(varnel::testing::saved_config(home).transforms.at("ai_summarize").enabled);

    // A failed save is answered; memory keeps the change.
    break_saves();
    auto failed = call("set_transform_enabled", {{"transformId", "clean_text"}, {"enabled", false}});
    EXPECT_TRUE(!failed.ok && failed.text.starts_with("IO error: ")) << failed.text;
    // Reads the state back through the listing, as the file could not take the change.
    for (const auto& entry : value("get_transforms")) {
        if (entry["id"] == "clean_text") {
            EXPECT_EQ(entry["enabled"], false);
        }
    }
}

TEST_F(TransformCommandsOnFiles, ComingSoonComesFromThePackThatListsTheTransform) {
    home.write("packs.json", R"({"packs": [
      {"id": "p", "name": "P", "description": "", "order": 0, "transforms": ["clean_text", "json_to_yaml"],
       "transform_details": [{"transform_id": "clean_text", "coming_soon": true}]}]})");
    start();
    // The flag needs a pack detail with the exact id: "json_to_yaml" is in the pack without a
    // detail, "base64_encode_text" is in no pack, and the upper-case id matches nothing. All three
    // answer false, not an error.
    const std::pair<std::string, std::string> cases[] = {
        {"clean_text", "true"}, {"json_to_yaml", "false"}, {"base64_encode_text", "false"}, {"CLEAN_TEXT", "false"}};
    for (const auto& [id, answer] : cases) {
        EXPECT_EQ(call("is_transform_coming_soon", {{"transformId", id}}), Answer::json_text(answer)) << id;
    }
}

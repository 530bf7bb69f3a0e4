/*
 * Exercises reading and writing the five global switches, one at a time or as a whole record. A
 * change goes to memory and then to config.json, so the tests compare the command's answer, a
 * fresh get_settings and the saved file, mostly as exact JSON text. Values that are not booleans
 * are replaced by a per-key fallback, while unknown keys are refused. The last test runs the
 * single-key command from several threads to show that read, change and save behave as one step.
 */
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "command_fixture.h"

using namespace varnel;
using commands::Answer;
using nlohmann::json;
using varnel::testing::CommandTest;

namespace {

using SettingsCommands = CommandTest;

// Exact text in field order, compared as a string. show_notifications is the one switch that
// defaults to on.
const std::string kDefaults =
    R"({"auto_paste":false,"show_notifications":true,"start_on_login":false,"show_in_dock":false,"play_sound":false})";

// Names every switch, so a loop over it can bring the whole record to a known state. The
// concurrent test starts one thread per entry and has to change with its length.
const char* const kKeys[] = {"auto_paste", "show_notifications", "start_on_login", "show_in_dock", "play_sound"};

}  // namespace

// The fallback is the key's default: true for show_notifications, false for the rest. Nothing is
// converted, so the text "true" turns auto_paste off and the number 0 turns show_notifications on.
TEST_F(SettingsCommands, SetSettingTakesBooleansAndTheKeysFallbackForAnythingElse) {
    EXPECT_EQ(call("get_settings"), Answer::json_text(kDefaults));
    struct Case {
        std::string key;
        json before;  // set first, so that the change shows
        json value;
        bool expected;
    };
    const Case cases[] = {
        {"auto_paste", false, true, true},
        {"auto_paste", true, "true", false},
        {"show_notifications", false, "false", true},
        {"show_notifications", false, 0, true},
        {"show_notifications", false, nullptr, true},
        {"show_notifications", true, false, false},
        {"play_sound", true, 1, false},
        {"play_sound", true, "true", false},
        {"play_sound", true, nullptr, false},
        {"play_sound", true, json::array(), false},
        {"play_sound", true, json::object(), false},
        {"start_on_login", false, true, true},
        {"show_in_dock", false, true, true},
    };
    for (const auto& c : cases) {
        // In every case "before" is the opposite of "expected", so a command that ignored the
        // value would be caught.
        ASSERT_TRUE(call("set_setting", {{"key", c.key}, {"value", c.before}}).ok);
        auto answer = value("set_setting", {{"key", c.key}, {"value", c.value}});
        EXPECT_EQ(answer[c.key], c.expected) << c.key << " " << c.value.dump();
        // The single-key command answers the whole record, the same text get_settings gives.
        EXPECT_EQ(call("get_settings").text, answer.dump()) << c.key;
        auto saved = varnel::testing::saved_config(home).global;
        EXPECT_EQ(saved.to_json_value(), answer.dump()) << c.key;
    }
}

TEST_F(SettingsCommands, UnknownKeysChangeNothingAndUnchangedValuesStillSave) {
    const std::string before = config_text();
    for (const std::string key : {"Auto_paste", " auto_paste", "auto_paste ", "autoPaste", "version", ""}) {
        // The error repeats the key as it was sent, blanks included; keys are neither trimmed nor
        // matched without case.
        EXPECT_EQ(call("set_setting", {{"key", key}, {"value", true}}), Answer::error("Unknown setting: " + key));
    }
    EXPECT_EQ(config_text(), before);
    // With the file gone, its return proves that setting a switch to the value it already has
    // still saves.
    std::filesystem::remove(home.config_dir() / "config.json");
    EXPECT_EQ(call("set_setting", {{"key", "auto_paste"}, {"value", false}}), Answer::json_text(kDefaults));
    EXPECT_EQ(config_text(), before);
}

TEST_F(SettingsCommands, SetSettingsReplacesTheWholeRecordWithItsDefaults) {
    // An array fills the fields by position, so [true] sets auto_paste and leaves the other four
    // at their defaults. Unknown object keys are ignored.
    const std::pair<json, std::string> cases[] = {
        {json::object(), kDefaults},
        {json{{"auto_paste", true}, {"unknown", 1}},
         R"({"auto_paste":true,"show_notifications":true,"start_on_login":false,"show_in_dock":false,"play_sound":false})"},
        {json::array({true}),
         R"({"auto_paste":true,"show_notifications":true,"start_on_login":false,"show_in_dock":false,"play_sound":false})"},
        {json::array({false, false, true, true, true}),
         R"({"auto_paste":false,"show_notifications":false,"start_on_login":true,"show_in_dock":true,"play_sound":true})"},
    };
    for (const auto& [settings, expected] : cases) {
        // Everything is switched on first. A field missing from the new record must then drop to
        // its default instead of keeping the earlier true.
        for (const char* key : kKeys) ASSERT_TRUE(call("set_setting", {{"key", key}, {"value", true}}).ok);
        EXPECT_EQ(call("set_settings", {{"settings", settings}}), Answer::null()) << settings.dump();
        EXPECT_EQ(call("get_settings").text, expected) << settings.dump();
        EXPECT_EQ(varnel::testing::saved_config(home).global.to_json_value(), expected);
    }
}

TEST_F(SettingsCommands, AFailedSaveIsAnsweredWhileMemoryKeepsTheChange) {
    break_saves();
    auto one = call("set_setting", {{"key", "play_sound"}, {"value", true}});
    EXPECT_TRUE(!one.ok && one.text.starts_with("IO error: ")) << one.text;
    auto all = call("set_settings", {{"settings", {{"auto_paste", true}}}});
    EXPECT_TRUE(!all.ok && all.text.starts_with("IO error: ")) << all.text;
    // Both failed calls changed memory; the second one replaced the whole record.
    EXPECT_EQ(value("get_settings")["auto_paste"], true);
}

// Five calls at once, one per switch, forty times over: every round's changes all
// stay, in memory and in the file. A call that saved a copy read before another's
// change would undo it.
TEST_F(SettingsCommands, ConcurrentCallsOnDifferentKeysLoseNoUpdate) {
    for (int round = 0; round < 40; ++round) {
        // Alternates so that from the second round on every call flips its switch, and a lost
        // update shows as a stale value. The name hides the fixture's value() inside the loop, so
        // answers are read through call().
        const bool value = round % 2 == 0;
        // Holds the threads until all five have arrived, which makes their calls overlap.
        std::latch start(5);
        std::vector<std::thread> callers;
        // Sized in advance so that each thread writes its own element and needs no lock.
        std::vector<Answer> answers(5);
        for (int i = 0; i < 5; ++i) {
            // The index is captured by value because the loop goes on changing it while the
            // threads run.
            callers.emplace_back([&, i] {
                start.arrive_and_wait();
                answers[i] = call("set_setting", {{"key", kKeys[i]}, {"value", value}});
            });
        }
        // Joined before any check, since a failed ASSERT returns at once and destroying a running
        // thread would terminate the program.
        for (auto& caller : callers) caller.join();
        for (const auto& answer : answers) ASSERT_TRUE(answer.ok) << answer.text;
        config::GlobalSettings expected{value, value, value, value, value};
        ASSERT_EQ(call("get_settings").text, expected.to_json_value()) << "round " << round;
        ASSERT_EQ(varnel::testing::saved_config(home).global, expected) << "round " << round;
    }
}

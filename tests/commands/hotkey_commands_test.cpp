#include <gtest/gtest.h>

#include "command_fixture.h"
#include "commands/records.h"
#include "common/log_capture.h"

using varnel::commands::Answer;
using varnel::testing::CommandTest;

namespace {
using HotkeyCommands = CommandTest;
}

// Checked on the calling thread, against nothing but the text.
TEST_F(HotkeyCommands, ValidateAnswersBothFormsOrTheParseError) {
    const std::pair<std::string, std::string> cases[] = {
        {"ctrl+shift+a", R"({"valid":true,"normalized":"Ctrl+Shift+A","display":"Ctrl+Shift+A","error":null})"},
        {"cmd+alt+1", R"({"valid":true,"normalized":"Alt+Meta+1","display":"Alt+Win+1","error":null})"},
        {"Ctrl+Alt+6", R"({"valid":true,"normalized":"Ctrl+Alt+6","display":"Ctrl+Alt+6","error":null})"},  // bound: still valid
        {"Ctrl+Shift", R"({"valid":false,"normalized":"","display":"","error":"Hotkey error: No key specified"})"},
        {"", R"({"valid":false,"normalized":"","display":"","error":"Hotkey error: Empty hotkey string"})"},
        // The punctuation names, and "+" written as the page records it.
        {"Ctrl+Alt+Minus", R"({"valid":true,"normalized":"Ctrl+Alt+MINUS","display":"Ctrl+Alt+MINUS","error":null})"},
        {"Ctrl+Shift+Plus", R"({"valid":true,"normalized":"Ctrl+Shift+PLUS","display":"Ctrl+Shift+PLUS","error":null})"},
        // A key alone or with Shift may stand alone only when it types nothing.
        {"F5", R"({"valid":true,"normalized":"F5","display":"F5","error":null})"},
        {"Shift+PrintScreen", R"({"valid":true,"normalized":"Shift+PRINTSCREEN","display":"Shift+PRINTSCREEN","error":null})"},
        {"k", R"({"valid":false,"normalized":"","display":"","error":"Hotkey error: a global hotkey needs Ctrl, Alt or Win"})"},
        {"Shift+Escape", R"({"valid":false,"normalized":"","display":"","error":"Hotkey error: a global hotkey needs Ctrl, Alt or Win"})"},
        // Texts the shortcut service cannot register are no hotkeys.
        {"Ctrl+Shift+", R"({"valid":false,"normalized":"","display":"","error":"Hotkey error: no key after the last '+'; the + key is written Plus"})"},
        {"Ctrl+Dead", R"({"valid":false,"normalized":"","display":"","error":"Hotkey error: 'DEAD' is not a key a global hotkey can use"})"},
    };
    for (const auto& [hotkey, answer] : cases) {
        EXPECT_EQ(call("validate_hotkey", {{"hotkey", hotkey}}), Answer::json_text(answer)) << hotkey;
    }
}

// Answers are compact; records keep their field order, free-form objects come
// sorted, and a text that is not UTF-8 is written with U+FFFD instead of failing.
TEST(AnswerWriters, CompactOrderedOrSortedAndNeverThrowing) {
    nlohmann::ordered_json record = {{"b", 1}, {"a", "x\xff"}};
    nlohmann::json free_form = {{"b", 1}, {"a", "x\xff"}};
    EXPECT_EQ(Answer::value(record), Answer::json_text("{\"b\":1,\"a\":\"x\xef\xbf\xbd\"}"));
    EXPECT_EQ(Answer::value(free_form), Answer::json_text("{\"a\":\"x\xef\xbf\xbd\",\"b\":1}"));
}

// The page reads the hotkey change's answer by these keys, in this order.
TEST(HotkeyRecords, UpdateResultKeysInFieldOrder) {
    varnel::commands::HotkeyUpdateResult result;
    result.conflict_transform_id = "clean_text";
    result.suggestion = "Ctrl+Shift+A";
    EXPECT_EQ(Answer::value(varnel::commands::to_json(result)),
              Answer::json_text(R"({"success":true,"conflict_transform_id":"clean_text","conflict_transform_name":null,)"
                                R"("registration_error":null,"warning":null,"suggestion":"Ctrl+Shift+A"})"));
}

namespace {

class SetHotkey : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        auto echo = [](const varnel::transforms::ClipboardContent& c) {
            return varnel::Result<varnel::transforms::TransformResult>(varnel::transforms::TransformResult::ok_text(*c.text));
        };
        add_transform("t1", "First", "one", echo);
        add_transform("t2", "Second", "two", echo);
    }
    Answer set(const std::string& id, std::optional<std::string> hotkey) {
        nlohmann::json args = {{"transformId", id}};
        args["hotkey"] = hotkey ? nlohmann::json(*hotkey) : nlohmann::json(nullptr);
        return call("set_transform_hotkey", args);
    }
    std::optional<std::string> saved_hotkey(const std::string& id) {
        return varnel::testing::saved_config(home).transform_config_or_default(id).hotkey;
    }
    std::optional<std::string> bound(const std::string& id) { return core().hotkey_manager->hotkey_for(id); }
    std::vector<std::string> take_events() {
        std::lock_guard guard(desktop->mutex);
        return std::exchange(desktop->events, {});
    }

    static std::string result(const char* conflict_id, const char* conflict_name, const char* error,
                              const char* warning, const char* suggestion) {
        varnel::commands::HotkeyUpdateResult r;
        auto opt = [](const char* s) { return s ? std::optional<std::string>(s) : std::nullopt; };
        r.success = error == nullptr;
        r.conflict_transform_id = opt(conflict_id);
        r.conflict_transform_name = opt(conflict_name);
        r.registration_error = opt(error);
        r.warning = opt(warning);
        r.suggestion = opt(suggestion);
        return Answer::value(varnel::commands::to_json(r)).text;
    }
};

using Strings = std::vector<std::string>;
constexpr const char* kMacos = "This key combination may not work on macOS";

}  // namespace

TEST_F(SetHotkey, BindsSavesRegistersThenReleasesBeforeEachNewGrab) {
    varnel::testing::LogCapture log;
    EXPECT_EQ(set("t1", "f1"), Answer::json_text(result(nullptr, nullptr, nullptr, kMacos, "Ctrl+Shift+A")));
    EXPECT_EQ(bound("t1"), "F1");
    EXPECT_EQ(saved_hotkey("t1"), "f1");  // saved as sent
    EXPECT_EQ(take_events(), Strings{"register f1 t1"});

    // The same hotkey again: no conflict with itself, the grab is released first.
    EXPECT_EQ(set("t1", "F1"), Answer::json_text(result(nullptr, nullptr, nullptr, kMacos, "Ctrl+Shift+A")));
    EXPECT_EQ(take_events(), (Strings{"unregister f1", "register f1 t1"}));

    EXPECT_EQ(set("t1", "ctrl+shift+m"), Answer::json_text(result(nullptr, nullptr, nullptr, nullptr, nullptr)));
    EXPECT_EQ(take_events(), (Strings{"unregister f1", "register ctrl+shift+m t1"}));

    EXPECT_EQ(set("t1", std::nullopt), Answer::json_text(result(nullptr, nullptr, nullptr, nullptr, nullptr)));
    EXPECT_EQ(bound("t1"), std::nullopt);
    EXPECT_EQ(saved_hotkey("t1"), std::nullopt);
    EXPECT_EQ(take_events(), Strings{"unregister ctrl+shift+m"});

    EXPECT_EQ(log.messages("varnel::commands"),
              (Strings{"Registered new shortcut for t1", "Unregistered old shortcut: f1", "Registered new shortcut for t1",
                       "Unregistered old shortcut: f1", "Registered new shortcut for t1",
                       "Unregistered old shortcut: ctrl+shift+m"}));
}

// Taking a hotkey from another transform: it loses the binding, the saved entry
// and its desktop shortcut before the new one is registered.
TEST_F(SetHotkey, TakeOverReleasesTheOtherTransformsShortcutFirst) {
    ASSERT_TRUE(set("t1", "Ctrl+Alt+K").ok);
    ASSERT_TRUE(set("t2", "Ctrl+Alt+L").ok);
    take_events();
    EXPECT_EQ(set("t2", "ctrl+alt+k"), Answer::json_text(result("t1", "First", nullptr, nullptr, nullptr)));
    EXPECT_EQ(take_events(), (Strings{"unregister ctrl+alt+l", "unregister ctrl+alt+k", "register ctrl+alt+k t2"}));
    EXPECT_EQ(bound("t1"), std::nullopt);
    EXPECT_EQ(bound("t2"), "Ctrl+Alt+K");
    EXPECT_EQ(saved_hotkey("t1"), std::nullopt);
    EXPECT_EQ(saved_hotkey("t2"), "ctrl+alt+k");
}

TEST_F(SetHotkey, RegistrationErrorsLeaveTheHotkeyStoredAndSuccessFalse) {
    varnel::testing::LogCapture log;
    desktop->unparsable = {"ctrl+alt+k"};  // a service that reads fewer keys than the hotkey module
    EXPECT_EQ(set("t1", "Ctrl+Alt+K"),
              Answer::json_text(result(nullptr, nullptr, "Invalid shortcut format: unknown key in ctrl+alt+k", nullptr, nullptr)));
    EXPECT_EQ(bound("t1"), "Ctrl+Alt+K");
    EXPECT_EQ(saved_hotkey("t1"), "Ctrl+Alt+K");
    EXPECT_TRUE(log.contains("Failed to register shortcut: Invalid shortcut format: unknown key in ctrl+alt+k"));

    // A binding that never made a shortcut is not released.
    take_events();
    desktop->register_error = "the key is grabbed by another program";
    EXPECT_EQ(set("t1", "F2"), Answer::json_text(result(nullptr, nullptr,
                                                         "OS registration failed: the key is grabbed by another program",
                                                         kMacos, "Ctrl+Shift+B")));
    EXPECT_EQ(take_events(), Strings{"register f2 t1"});  // ctrl+alt+k never made a shortcut
    EXPECT_EQ(saved_hotkey("t1"), "F2");
}

// Refused calls change nothing: no binding, no saved entry, no shortcut.
TEST_F(SetHotkey, RefusedCallsChangeNothing) {
    ASSERT_TRUE(set("t1", "Ctrl+Alt+K").ok);
    take_events();
    const std::string before = config_text();
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Transform not found: nope", "Ctrl+Alt+K"},
        {"Hotkey error: No key specified", "Ctrl+Shift"},
        {"Hotkey error: Empty hotkey string", ""},
        // Refused before the old shortcut is released or anything is saved.
        {"Hotkey error: a global hotkey needs Ctrl, Alt or Win", "K"},
        {"Hotkey error: a global hotkey needs Ctrl, Alt or Win", "Shift+ArrowUp"},
        {"Hotkey error: no key after the last '+'; the + key is written Plus", "Ctrl+Shift+"},
        {"Hotkey error: 'FOO' is not a key a global hotkey can use", "Ctrl+Foo"},
    };
    for (const auto& [text, hotkey] : cases) {
        std::string id = text.starts_with("Transform") ? "nope" : "t1";
        EXPECT_EQ(set(id, hotkey), Answer::error(text));
    }
    EXPECT_EQ(config_text(), before);
    EXPECT_EQ(bound("t1"), "Ctrl+Alt+K");
    EXPECT_EQ(bound("t2"), std::nullopt);
    EXPECT_TRUE(take_events().empty());
}

// A save that fails rejects the call before any shortcut changes.
TEST_F(SetHotkey, SaveFailureIsTheAnswer) {
    break_saves();
    auto answer = set("t1", "Ctrl+Alt+K");
    EXPECT_TRUE(!answer.ok && answer.text.starts_with("IO error: ")) << answer.text;
    EXPECT_TRUE(take_events().empty());
}

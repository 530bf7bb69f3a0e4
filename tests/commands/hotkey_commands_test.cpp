#include <gtest/gtest.h>

#include "command_fixture.h"
#include "commands/records.h"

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

// The invoke tool on a display: a Qt event loop holds its main thread for the
// desktop services while the calls are read on a thread of their own, and it ends
// when its input does. A display that does not open leaves it without a desktop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/version.h"
#include "common/run_tool.h"
#include "common/temp_config.h"

namespace vt = varnel::testing;

namespace {

const std::string kCalls = R"({"cmd":"get_version"})"
                           "\n"
                           R"({"cmd":"set_setting","args":{"key":"play_sound","value":true}})"
                           "\n"
                           R"({"cmd":"Read_clipboard"})"
                           "\n";
const std::string kAnswers =
    R"({"ok":true,"value":")" + std::string(varnel::kVersion) + R"("})"
    "\n"
    R"({"ok":true,"value":{"auto_paste":false,"show_notifications":true,"start_on_login":false,"show_in_dock":false,"play_sound":true}})"
    "\n"
    R"({"ok":false,"error":"Command Read_clipboard not found"})"
    "\n";

}  // namespace

TEST(InvokeOnDisplay, AnswersAndEndsWithItsInput) {
    vt::TempConfigHome home;
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    auto run = vt::run_program({VARNEL_INVOKE}, kCalls);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kAnswers);
    EXPECT_EQ(run.err.find("unavailable"), std::string::npos) << run.err;
}

TEST(InvokeOnDisplay, ADisplayThatDoesNotOpenLeavesNoDesktop) {
    vt::TempConfigHome home;
    std::string display = std::getenv("DISPLAY");
    setenv("DISPLAY", ":97", 1);
    auto run = vt::run_program({VARNEL_INVOKE}, kCalls);
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kAnswers);
    EXPECT_NE(run.err.find("The desktop services are unavailable"), std::string::npos) << run.err;
}

// The desktop commands reach the real desktop through the tool: the clipboard, the
// shortcut service and the paste keys.
TEST(InvokeOnDisplay, DesktopCommandsReachTheDesktop) {
    vt::TempConfigHome home;
    const std::string calls = R"({"cmd":"write_clipboard","args":{"content":"from invoke"}})"
                              "\n"
                              R"({"cmd":"read_clipboard"})"
                              "\n"
                              R"({"cmd":"set_transform_hotkey","args":{"transformId":"clean_text","hotkey":"F1"}})"
                              "\n"
                              R"({"cmd":"trigger_paste"})"
                              "\n"
                              R"({"cmd":"show_settings"})"
                              "\n";
    const std::string answers =
        R"({"ok":true,"value":null})"
        "\n"
        R"({"ok":true,"value":{"content_type":"PlainText","text":"from invoke","html":null}})"
        "\n"
        R"({"ok":true,"value":{"success":true,"conflict_transform_id":null,"conflict_transform_name":null,)"
        R"("registration_error":null,"warning":"This key combination may not work on macOS","suggestion":"Ctrl+Shift+A"}})"
        "\n"
        R"({"ok":true,"value":null})"
        "\n"
        R"({"ok":true,"value":null})"
        "\n";
    auto run = vt::run_program({VARNEL_INVOKE}, calls);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, answers);
}

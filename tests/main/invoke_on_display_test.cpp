// The invoke tool on a display: a Qt event loop holds its main thread for the
// desktop services while the calls are read on a thread of their own, and it ends
// when its input does. A display that does not open leaves it without a desktop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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
    R"({"ok":true,"value":"0.1.0"})"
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

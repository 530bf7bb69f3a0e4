// The clipboard and window commands over the fake desktop: the answers, the
// prefixes of failures, and the order of the window requests.
#include <gtest/gtest.h>

#include <chrono>

#include "command_fixture.h"
#include "common/log_capture.h"

using varnel::commands::Answer;

namespace {
using DesktopCommands = varnel::testing::CommandTest;
}

TEST_F(DesktopCommands, ClipboardTextRoundTripAndFailures) {
    EXPECT_EQ(call("write_clipboard", {{"content", "caf\u00e9"}}), Answer::null());
    // The accented letter comes back as itself and not as an escape, and html is an explicit null,
    // not a missing key.
    EXPECT_EQ(call("read_clipboard"), Answer::json_text("{\"content_type\":\"PlainText\",\"text\":\"caf\u00e9\",\"html\":null}"));
    // Empty text is still text: it reads back as "", whereas a clipboard without text, as after
    // the reset below, is an error.
    EXPECT_EQ(call("write_clipboard", {{"content", ""}}), Answer::null());
    EXPECT_EQ(call("read_clipboard"), Answer::json_text(R"({"content_type":"PlainText","text":"","html":null})"));

    desktop->clipboard.reset();
    EXPECT_EQ(call("read_clipboard"), Answer::error("Failed to read clipboard: the clipboard holds no text"));
    desktop->clipboard_error = "another program holds it";
    EXPECT_EQ(call("read_clipboard"), Answer::error("Failed to read clipboard: another program holds it"));
    EXPECT_EQ(call("write_clipboard", {{"content", "x"}}), Answer::error("Failed to write clipboard: another program holds it"));
    EXPECT_FALSE(call("write_clipboard", {{"content", 5}}).ok);
}

TEST_F(DesktopCommands, PasteWaitsThenSendsAndAnswersTheFailureBare) {
    varnel::testing::LogCapture log;
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(call("trigger_paste"), Answer::null());
    // Only a lower bound is checked, so a slow machine cannot fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50));
    EXPECT_EQ(desktop->events, std::vector<std::string>{"paste"});
    EXPECT_EQ(log.messages("varnel::commands"), std::vector<std::string>{"Triggered paste keystroke"});

    desktop->paste_error = "the X server refused the key event";
    EXPECT_EQ(call("trigger_paste"), Answer::error("the X server refused the key event"));
    // Still the one line from the first call: the message is logged only after the keystroke was
    // sent.
    EXPECT_EQ(log.messages("varnel::commands").size(), 1u);
}

TEST_F(DesktopCommands, SettingsWindowShowFocusHide) {
    // No window "main": nothing to do, no error.
    EXPECT_EQ(call("show_settings"), Answer::null());
    EXPECT_EQ(call("hide_settings"), Answer::null());

    // The commands look the window up by this label. The reference is to the same fake window, so
    // the test can script its errors and read its calls.
    auto& window = desktop->add_window("main");
    EXPECT_EQ(call("show_settings"), Answer::null());
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(call("show_settings"), Answer::null());
    EXPECT_EQ(call("hide_settings"), Answer::null());
    EXPECT_EQ(call("hide_settings"), Answer::null());
    EXPECT_FALSE(window.visible);
    // Nothing is skipped for a window already in the wanted state: the second show asks for focus
    // again, which brings an open window forward.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"show", "focus", "show", "focus", "hide", "hide"}));

    // A failed show ends the command before the focus request.
    window.calls.clear();
    window.show_error = "the window manager refused";
    EXPECT_EQ(call("show_settings"), Answer::error("the window manager refused"));
    window.show_error.reset();
    window.focus_error = "no focus";
    EXPECT_EQ(call("show_settings"), Answer::error("no focus"));
    window.hide_error = "cannot hide";
    EXPECT_EQ(call("hide_settings"), Answer::error("cannot hide"));
    // The fake records a request even when it fails. The failed show leaves "show" alone, the
    // failed focus leaves "show", "focus", and the failed hide adds "hide".
    EXPECT_EQ(window.calls, (std::vector<std::string>{"show", "show", "focus", "hide"}));
}

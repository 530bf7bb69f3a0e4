// The desktop commands on the real desktop: the X11 shortcut service, the Qt
// clipboard and XTest, inside a private Xvfb. The main thread runs the Qt events
// while a call's task waits for it, as in the tray program.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "app_core/app_core.h"
#include "backends/qt_clipboard.h"
#include "backends/x11_global_shortcuts.h"
#include "backends/xtest_key_injector.h"
#include "base/tasks.h"
#include "commands/router.h"
#include "common/platform_fakes.h"
#include "common/temp_config.h"
#include "main/command_desktop.h"
#include "platform/main_thread.h"
#include "platform/x11_test_tools.h"

using namespace varnel;
using commands::Answer;
using nlohmann::json;
namespace vt = varnel::testing;
using namespace std::chrono_literals;

namespace {

class RealDesktop : public ::testing::Test {
protected:
    RealDesktop() {
        context_ = std::make_shared<shell::AppContext>();
        context_->tasks = &tasks_;
        auto shortcuts = platform::X11GlobalShortcuts::open(platform::post_to_main_thread);
        if (!shortcuts) throw std::runtime_error(shortcuts.error());
        context_->services.global_shortcuts = std::move(*shortcuts);
        context_->services.clipboard = std::make_unique<platform::QtClipboard>();
        context_->services.notifier = std::make_unique<vt::FakeNotifier>();
        context_->services.key_injector = std::make_unique<platform::XTestKeyInjector>();
        auto core = app_core::AppCore::create();
        if (!core) throw std::runtime_error(core.error().display());
        context_->managed_state = *core;
        router_ = std::make_unique<commands::CommandRouter>(main::command_context(shell::AppHandle(context_)));
    }
    ~RealDesktop() override {
        router_.reset();
        context_->managed_state.reset();
        context_->services = shell::Services{};
        EXPECT_TRUE(vt::clear_clipboard());  // the next test finds it empty
    }

    // Routes the call and serves the main thread until it is answered.
    Answer call(const std::string& command, json args = json::object()) {
        auto answered = std::make_shared<std::promise<Answer>>();
        auto answer = answered->get_future();
        router_->route(commands::Invocation(command, std::move(args),
                                            [answered](Answer a) { answered->set_value(std::move(a)); }));
        auto until = std::chrono::steady_clock::now() + 60s;  // only a hang gets there
        while (answer.wait_for(0s) != std::future_status::ready) {
            if (std::chrono::steady_clock::now() > until) {
                ADD_FAILURE() << command << " was not answered";
                return Answer::error("<no answer>");
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return answer.get();
    }
    // Serves events for a while (the hotkey pipeline's task runs meanwhile).
    void serve(std::chrono::milliseconds span) {
        auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    std::string clipboard_text() {
        auto answer = call("read_clipboard");
        return answer.ok ? json::parse(answer.text)["text"].get<std::string>() : "<" + answer.text + ">";
    }
    // Waits (bounded) until the clipboard no longer holds `text`.
    std::string clipboard_after(const std::string& text) {
        for (int i = 0; i < 400; ++i) {
            std::string now = clipboard_text();
            if (now != text) return now;
            serve(25ms);
        }
        return text;
    }

    vt::TempConfigHome home_;
    base::TaskRunner tasks_;  // outlives the context whose tasks it runs
    std::shared_ptr<shell::AppContext> context_;
    std::unique_ptr<commands::CommandRouter> router_;
};

}  // namespace

// After a take-over the key runs the new transform only: the old holder's grab
// went before the new one was made, so no BadAccess against ourselves either.
TEST_F(RealDesktop, HotkeyTakeOverFiresTheNewTransformOnly) {
    auto first = json::parse(call("set_transform_hotkey", {{"transformId", "base64_encode_text"}, {"hotkey", "ctrl+alt+k"}}).text);
    ASSERT_EQ(first["success"], true) << first;
    // The same hotkey again: released and grabbed anew.
    auto again = json::parse(call("set_transform_hotkey", {{"transformId", "base64_encode_text"}, {"hotkey", "Ctrl+Alt+K"}}).text);
    ASSERT_EQ(again["success"], true) << again;
    auto taken = json::parse(call("set_transform_hotkey", {{"transformId", "base64_decode_text"}, {"hotkey", "ctrl+alt+k"}}).text);
    ASSERT_EQ(taken["success"], true) << taken;
    EXPECT_EQ(taken["conflict_transform_id"], "base64_encode_text");

    ASSERT_EQ(call("write_clipboard", {{"content", "aGVsbG8="}}), Answer::null());
    ASSERT_TRUE(vt::xdotool({"key", "ctrl+alt+k"}));
    EXPECT_EQ(clipboard_after("aGVsbG8="), "hello");
    serve(500ms);  // a second handler would have changed it again by now
    EXPECT_EQ(clipboard_text(), "hello");

    // Cleared: the key is free for other programs again.
    ASSERT_TRUE(call("set_transform_hotkey", {{"transformId", "base64_decode_text"}, {"hotkey", nullptr}}).ok);
    vt::ForeignGrab other("k", true, true);
    EXPECT_TRUE(other.ok());
}

// A key that another X client holds: stored and bound, but the answer says the
// desktop refused it.
TEST_F(RealDesktop, KeyGrabbedByAnotherClientIsARegistrationError) {
    vt::ForeignGrab other("l", true, true);
    ASSERT_TRUE(other.ok());
    auto answer = call("set_transform_hotkey", {{"transformId", "base64_encode_text"}, {"hotkey", "Ctrl+Alt+L"}});
    ASSERT_TRUE(answer.ok) << answer.text;
    auto result = json::parse(answer.text);
    EXPECT_EQ(result["success"], false);
    EXPECT_TRUE(result["registration_error"].get<std::string>().starts_with("OS registration failed: ")) << result;
    EXPECT_EQ(context_->managed_state->hotkey_manager->hotkey_for("base64_encode_text"), "Ctrl+Alt+L");

    // A key the shortcut service cannot read is refused before anything changes.
    auto unknown = call("set_transform_hotkey", {{"transformId", "base64_encode_text"}, {"hotkey", "Ctrl+Foo"}});
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.text, "Hotkey error: 'FOO' is not a key a global hotkey can use");
    EXPECT_EQ(context_->managed_state->hotkey_manager->hotkey_for("base64_encode_text"), "Ctrl+Alt+L");
}

TEST_F(RealDesktop, ClipboardCommandsOnTheXClipboard) {
    // A fresh display: no text on the clipboard yet.
    auto empty = call("read_clipboard");
    EXPECT_TRUE(!empty.ok && empty.text.starts_with("Failed to read clipboard: ")) << empty.text;

    for (const std::string text : {"plain words", "caf\u00e9 \u2192 \U0001F600\nline two", ""}) {
        ASSERT_EQ(call("write_clipboard", {{"content", text}}), Answer::null());
        EXPECT_EQ(call("read_clipboard"), Answer::value(nlohmann::ordered_json{
                                               {"content_type", "PlainText"}, {"text", text}, {"html", nullptr}}));
    }
    // A text with a NUL reads back up to it.
    ASSERT_EQ(call("write_clipboard", {{"content", std::string("before\0after", 12)}}), Answer::null());
    EXPECT_EQ(clipboard_text(), "before");
}

// The paste lands once in the focused window, no sooner than 50 ms after the call.
TEST_F(RealDesktop, TriggerPasteSendsOneCtrlV) {
    vt::FocusedWindow window;
    ASSERT_TRUE(window.ok());
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(call("trigger_paste"), Answer::null());
    EXPECT_GE(std::chrono::steady_clock::now() - before, 50ms);
    std::vector<vt::FocusedWindow::ReceivedKey> pastes;
    for (const auto& press : window.presses_within(1s)) {
        if (press.keysym == "v") pastes.push_back(press);
    }
    ASSERT_EQ(pastes.size(), 1u);
    EXPECT_TRUE(pastes[0].ctrl);
}

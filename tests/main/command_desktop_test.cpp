/*
 * Checks the desktop interface that commands use, with fakes in place of the real services. The
 * fixture puts a text on the fake clipboard and runs the set-up, then the tests call the
 * AppDesktop and look at what the fakes recorded. Window calls from a task need the main thread to
 * process events meanwhile, and a shortcut press leaves its work to a task that must finish before
 * the result is checked.
 */
#include "main/command_desktop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <future>
#include <thread>

#include "app_core/app_core.h"
#include "common/temp_config.h"
#include "main/setup.h"
#include "main_fakes.h"
#include "platform/shortcut_keys.h"

using namespace varnel::main;
using namespace varnel::shell;
namespace vt = varnel::testing;
using Strings = std::vector<std::string>;

namespace {

struct Desktop : ::testing::Test {
    Desktop() {
        app.clipboard->text = "hello";
        EXPECT_TRUE(setup_app(app.handle()));
    }
    // Declared first, so the temporary configuration home exists before the app is made and goes
    // after it.
    vt::TempConfigHome home;
    vt::FakeApp app;
    AppDesktop desktop{app.handle()};
};

}  // namespace

TEST_F(Desktop, ClipboardAndPasteKeysReachTheServices) {
    EXPECT_EQ(desktop.read_clipboard_text(), "hello");
    ASSERT_TRUE(desktop.write_clipboard_text("written"));
    EXPECT_EQ(app.clipboard->writes, Strings{"written"});
    app.clipboard->read_error = "held by another program";
    EXPECT_EQ(desktop.read_clipboard_text().error(), "held by another program");

    ASSERT_TRUE(desktop.send_paste_keys());
    EXPECT_EQ(app.key_injector->events(), (Strings{"press Control", "click V", "release Control", "close"}));
    // The first refused key ends the sequence; closing the session lets Control go.
    app.key_injector->failing_event = "click V";
    EXPECT_EQ(desktop.send_paste_keys().error(), "the key event failed");
    // The first paste left four events, so the broken one adds two where a full sequence adds
    // four.
    EXPECT_EQ(app.key_injector->events().size(), 6u);
    app.key_injector->open_error = "no input connection";
    EXPECT_EQ(desktop.send_paste_keys().error(), "no input connection");
}

TEST_F(Desktop, WindowsByLabelAlsoFromATaskThread) {
    EXPECT_EQ(desktop.window("other"), nullptr);
    auto* window = desktop.window("main");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(desktop.window("main"), window);
    // From a task, the call waits for the main thread, which serves it here.
    auto shown = std::async(std::launch::async, [&] { return window->show().has_value() && window->set_focus().has_value(); });
    while (shown.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) QCoreApplication::processEvents();
    // The loop above has seen the result ready. Calling get earlier would block the very thread
    // that has to serve the window calls.
    EXPECT_TRUE(shown.get());
    app.main_window().hide_error = "the window manager refused";
    EXPECT_EQ(window->hide().error(), "the window manager refused");
    EXPECT_EQ(app.main_window().calls(), (Strings{"hide", "show", "focus", "hide"}));  // set-up hid it first
}

// A shortcut registered through the desktop runs the hotkey pipeline on a press, as
// those of start-up do.
TEST_F(Desktop, ShortcutsCarryTheHotkeyPipelinesHandler) {
    EXPECT_FALSE(desktop.check_shortcut("ctrl+alt+nokey"));
    EXPECT_FALSE(desktop.register_hotkey("ctrl+alt+nokey", "base64_encode_text"));
    ASSERT_TRUE(desktop.check_shortcut("ctrl+alt+7"));
    ASSERT_TRUE(desktop.register_hotkey("ctrl+alt+7", "base64_encode_text"));
    // A second registration is refused, not replaced, so a caller has to unregister the shortcut
    // first.
    EXPECT_EQ(desktop.register_hotkey("ctrl+alt+7", "base64_encode_text").error(), "ctrl+alt+7 is already registered");
    auto shortcut = *varnel::platform::parse_shortcut("ctrl+alt+7");
    ASSERT_TRUE(app.shortcuts->press(shortcut));
    // The press only starts the pipeline; without this wait the write might not have happened yet.
    app.wait_for_tasks();
    // The base64 form of the "hello" that the fixture put on the clipboard: 5 bytes give 8
    // characters, the last one padding.
    EXPECT_EQ(app.clipboard->writes, Strings{"aGVsbG8="});
    ASSERT_TRUE(desktop.unregister_hotkey("ctrl+alt+7"));
    EXPECT_FALSE(app.shortcuts->is_registered(shortcut));
    // The first call removed the registration, so a repeated one reports failure.
    EXPECT_FALSE(desktop.unregister_hotkey("ctrl+alt+7"));
}

TEST_F(Desktop, CommandContextCarriesTheManagedStateAndTheTasks) {
    auto context = command_context(app.handle());
    // The context must refer to the app's own state and task runner; copies would miss what the
    // rest of the app changes.
    EXPECT_EQ(context.state, app.handle().state());
    EXPECT_EQ(context.tasks, &app.handle().tasks());
    ASSERT_NE(context.desktop, nullptr);
    EXPECT_NE(context.desktop->window("main"), nullptr);
}

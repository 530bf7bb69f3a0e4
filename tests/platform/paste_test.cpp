// The synthetic paste after a hotkey, against a focused window of the test.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "backends/x11_global_shortcuts.h"
#include "backends/xtest_key_injector.h"
#include "shortcut_recorder.h"
#include "x11_test_tools.h"

using namespace varnel::platform;
using namespace varnel::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct PasteFixture : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(window.ok());
        auto opened = X11GlobalShortcuts::open();
        ASSERT_TRUE(opened) << opened.error();
        shortcuts = std::move(*opened);
        ASSERT_TRUE(shortcuts->register_shortcut(shortcut("ctrl+alt+h"), hotkey.handler()));
    }

    int count(const std::vector<FocusedWindow::ReceivedKey>& presses, const std::string& keysym) {
        int n = 0;
        for (const auto& p : presses) n += p.keysym == keysym;
        return n;
    }

    // Recorders outlive the service, which may call them until it is gone.
    ShortcutRecorder hotkey;
    ShortcutRecorder plain_text_hotkey;
    FocusedWindow window;
    std::unique_ptr<X11GlobalShortcuts> shortcuts;
    XTestKeyInjector injector;
};

}  // namespace

// While the hotkey's key is down its grab is active; keys sent meanwhile would go
// to the grabbing client instead of the focused window, unless the service gives
// the keyboard back on the press.
TEST_F(PasteFixture, PressGivesTheKeyboardBackToTheFocusedWindow) {
    ASSERT_TRUE(xdotool({"keydown", "ctrl+alt+h"}));
    ASSERT_TRUE(hotkey.wait_for_presses(1));
    ASSERT_TRUE(xdotool({"key", "x"}));
    auto presses = window.presses_within(300ms);
    ASSERT_TRUE(xdotool({"keyup", "h", "alt", "ctrl"}));
    EXPECT_EQ(count(presses, "x"), 1);
}

// With Ctrl+Alt still held, a plain Ctrl+V would arrive as Ctrl+Alt+V, itself a
// default hotkey. The paste waits until the keys are up and lands as one Ctrl+V.
TEST_F(PasteFixture, PasteWaitsForTheHotkeyToBeReleasedAndLandsOnce) {
    ASSERT_TRUE(shortcuts->register_shortcut(shortcut("ctrl+alt+v"), plain_text_hotkey.handler()));

    ASSERT_TRUE(xdotool({"keydown", "ctrl+alt+h"}));
    ASSERT_TRUE(hotkey.wait_for_presses(1));
    auto paste = std::async(std::launch::async, [&] {
        auto result = paste_after_hotkey(injector, shortcuts.get(), OnKeyFailure::Stop);
        return std::pair{result, Clock::now()};
    });
    std::this_thread::sleep_for(300ms);
    auto released_at = Clock::now();
    ASSERT_TRUE(xdotool({"keyup", "h", "alt", "ctrl"}));

    auto [result, pasted_at] = paste.get();
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_GE(pasted_at, released_at);

    auto presses = window.presses_within(300ms);
    std::vector<FocusedWindow::ReceivedKey> pastes;
    for (const auto& p : presses) {
        if (p.keysym == "v") pastes.push_back(p);
    }
    ASSERT_EQ(pastes.size(), 1u);
    EXPECT_TRUE(pastes[0].ctrl);
    EXPECT_FALSE(pastes[0].alt);
    EXPECT_FALSE(pastes[0].shift);
    EXPECT_EQ(plain_text_hotkey.presses(), 0);
    EXPECT_EQ(hotkey.presses(), 1);
}

// The user keeps Ctrl+Alt down past the bounded wait. The paste releases them
// first, so the window gets Ctrl+V alone and Ctrl+Alt+V, a hotkey of ours, stays
// quiet.
TEST_F(PasteFixture, ModifiersHeldPastTheWaitAreReleasedSoThePasteIsCtrlVAlone) {
    ASSERT_TRUE(shortcuts->register_shortcut(shortcut("ctrl+alt+v"), plain_text_hotkey.handler()));
    ASSERT_TRUE(xdotool({"keydown", "ctrl+alt+h"}));
    ASSERT_TRUE(hotkey.wait_for_presses(1));
    ASSERT_TRUE(xdotool({"keyup", "h"}));  // Ctrl+Alt stay down

    auto result = paste_after_hotkey(injector, shortcuts.get(), OnKeyFailure::Stop, PasteTiming{50ms, 200ms});
    ASSERT_TRUE(result) << result.error().text;
    std::vector<FocusedWindow::ReceivedKey> pastes;
    for (const auto& p : window.presses_within(300ms)) {
        if (p.keysym == "v") pastes.push_back(p);
    }
    ASSERT_EQ(pastes.size(), 1u);
    EXPECT_TRUE(pastes[0].ctrl);
    EXPECT_FALSE(pastes[0].alt);
    EXPECT_FALSE(pastes[0].shift);
    EXPECT_EQ(plain_text_hotkey.presses(), 0);
    (void)xdotool({"keyup", "alt", "ctrl"});
}

// Keys the program sends never fire one of its own shortcuts, even one bound to
// Ctrl+V itself; the user's Ctrl+V still does afterwards.
TEST_F(PasteFixture, OwnPasteFiresNoShortcutOfOurs) {
    ASSERT_TRUE(shortcuts->register_shortcut(shortcut("ctrl+v"), plain_text_hotkey.handler()));
    auto result = paste_after_hotkey(injector, shortcuts.get(), OnKeyFailure::Stop, PasteTiming{0ms, 0ms});
    ASSERT_TRUE(result) << result.error().text;
    ASSERT_TRUE(xdotool({"key", "ctrl+v"}));
    EXPECT_TRUE(plain_text_hotkey.wait_for_presses(1));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(plain_text_hotkey.presses(), 1);  // the user's alone
}

TEST_F(PasteFixture, WaitingForTheReleaseIsBounded) {
    ASSERT_TRUE(xdotool({"keydown", "ctrl+alt+h"}));
    ASSERT_TRUE(hotkey.wait_for_presses(1));
    auto started = Clock::now();
    EXPECT_FALSE(shortcuts->wait_for_release(200ms));
    EXPECT_GE(Clock::now() - started, 200ms);
    ASSERT_TRUE(xdotool({"keyup", "h", "alt", "ctrl"}));
    EXPECT_TRUE(shortcuts->wait_for_release(1000ms));
}

TEST_F(PasteFixture, PasteWithoutAHotkeyWaitsItsMinimumAndSendsOneCtrlV) {
    auto started = Clock::now();
    auto result = paste_after_hotkey(injector, nullptr, OnKeyFailure::Stop);
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_GE(Clock::now() - started, 50ms);
    auto presses = window.presses_within(300ms);
    ASSERT_EQ(count(presses, "v"), 1);
    EXPECT_EQ(count(presses, "Control_L"), 1);
}

TEST_F(PasteFixture, ClosingASessionReleasesTheKeysItHolds) {
    {
        auto session = injector.open();
        ASSERT_TRUE(session) << session.error();
        ASSERT_TRUE((*session)->send(InjectedKey::Control, KeyDirection::Press));
    }
    ASSERT_TRUE(xdotool({"key", "x"}));
    auto presses = window.presses_within(300ms);
    ASSERT_EQ(count(presses, "x"), 1);
    for (const auto& p : presses) {
        if (p.keysym == "x") {
            EXPECT_FALSE(p.ctrl);
        }
    }
}

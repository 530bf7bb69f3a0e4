#include "backends/x11_global_shortcuts.h"

#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <thread>

#include "backends/xtest_key_injector.h"
#include "common/log_capture.h"
#include "desktop_test_support.h"
#include "hotkeys/key_names.h"
#include "platform/main_thread.h"
#include "shortcut_recorder.h"
#include "x11_test_tools.h"

using namespace varnel::platform;
using namespace varnel::testing;
using namespace std::chrono_literals;

namespace {

std::unique_ptr<X11GlobalShortcuts> open_service(X11GlobalShortcuts::Dispatcher dispatch = {}) {
    auto service = X11GlobalShortcuts::open(std::move(dispatch));
    if (!service) throw std::runtime_error(service.error());
    return std::move(*service);
}

}  // namespace

// CapsLock and NumLock add modifier bits to the press; a grab without those
// variants would silently stop working while either lock is on.
TEST(X11GlobalShortcuts, FiresOnPressWhateverLockIsOn) {
    ShortcutRecorder recorder;
    auto service = open_service();
    ASSERT_TRUE(service->register_shortcut(shortcut("ctrl+alt+h"), recorder.handler()));

    int expected = 0;
    for (const char* lock : {"", "Num_Lock", "Caps_Lock"}) {
        SCOPED_TRACE(lock);
        std::string lock_key = lock;
        bool toggles = !lock_key.empty();
        if (toggles) {
            ASSERT_TRUE(xdotool({"key", lock_key}));
        }
        if (lock_key == "Num_Lock") {
            ASSERT_TRUE(num_lock_active());
        }
        ASSERT_TRUE(xdotool({"key", "ctrl+alt+h"}));
        EXPECT_TRUE(recorder.wait_for_presses(++expected));
        if (toggles) {
            ASSERT_TRUE(xdotool({"key", lock_key}));
        }
    }
    EXPECT_EQ(recorder.presses(), 3);
}

TEST(X11GlobalShortcuts, RegistersEveryCatalogueDefaultAndFiresTheOnePressed) {
    const char* defaults[] = {
        "ctrl+alt+6", "ctrl+alt+a", "ctrl+alt+b", "ctrl+alt+c", "ctrl+alt+h", "ctrl+alt+j",
        "ctrl+alt+m", "ctrl+alt+o", "ctrl+alt+q", "ctrl+alt+s", "ctrl+alt+shift+j", "ctrl+alt+t",
        "ctrl+alt+v", "ctrl+alt+w", "ctrl+alt+y", "ctrl+alt+\\", "ctrl+shift+6", "ctrl+shift+c",
        "ctrl+shift+p", "ctrl+shift+q", "ctrl+shift+v", "ctrl+shift+\\",
    };
    std::map<std::string, std::unique_ptr<ShortcutRecorder>> recorders;
    auto service = open_service();
    for (const char* text : defaults) {
        auto& recorder = recorders[text] = std::make_unique<ShortcutRecorder>();
        auto registered = service->register_shortcut(shortcut(text), recorder->handler());
        EXPECT_TRUE(registered) << text << ": " << registered.error();
    }
    for (auto [keys, fired] : {std::pair{"ctrl+alt+backslash", "ctrl+alt+\\"}, {"ctrl+alt+shift+j", "ctrl+alt+shift+j"},
                               {"ctrl+shift+6", "ctrl+shift+6"}}) {
        ASSERT_TRUE(xdotool({"key", keys}));
        EXPECT_TRUE(recorders[fired]->wait_for_presses(1)) << keys;
    }
    std::this_thread::sleep_for(100ms);
    for (auto& [text, recorder] : recorders) {
        bool pressed = text == "ctrl+alt+\\" || text == "ctrl+alt+shift+j" || text == "ctrl+shift+6";
        EXPECT_EQ(recorder->presses(), pressed ? 1 : 0) << text;
    }
}

// A key name means the symbol it gives: "plus" is Shift and "=" on a US keyboard,
// or the keypad's "+", and "=" alone is not it. Every shifted symbol is the same.
// (Ctrl+Alt with a keypad operator is the X server's own video-mode key: no
// program ever gets it, so the keypad is tried with Ctrl alone.)
TEST(X11GlobalShortcuts, KeyNamesMeanTheSymbolTheyGive) {
    struct Case {
        const char* shortcut;
        std::vector<std::string> firing;
        std::vector<std::string> quiet;
    };
    const Case cases[] = {
        {"ctrl+alt+plus", {"ctrl+alt+shift+equal"}, {"ctrl+alt+equal"}},
        {"ctrl+plus", {"ctrl+shift+equal", "ctrl+KP_Add"}, {"ctrl+equal"}},
        {"ctrl+alt+=", {"ctrl+alt+equal"}, {"ctrl+alt+shift+equal"}},
        {"ctrl+alt+!", {"ctrl+alt+shift+1"}, {"ctrl+alt+1"}},
        {"ctrl+alt+?", {"ctrl+alt+shift+slash"}, {"ctrl+alt+slash"}},
        {"ctrl+shift+/", {"ctrl+shift+slash", "ctrl+shift+KP_Divide"}, {"ctrl+slash"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shortcut);
        ShortcutRecorder recorder;
        auto service = open_service();
        auto registered = service->register_shortcut(shortcut(c.shortcut), recorder.handler());
        ASSERT_TRUE(registered) << registered.error();
        for (const auto& keys : c.quiet) ASSERT_TRUE(xdotool({"key", keys}));
        for (const auto& keys : c.firing) ASSERT_TRUE(xdotool({"key", keys}));
        int expected = static_cast<int>(c.firing.size());
        EXPECT_TRUE(recorder.wait_for_presses(expected));
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(recorder.presses(), expected);
    }
}

// The same letters sit on other keys after a layout change; a shortcut follows
// its letter there and leaves the key it had before.
TEST(X11GlobalShortcuts, ShortcutsFollowAKeyboardLayoutChange) {
    ShortcutRecorder recorder;
    auto service = open_service();
    ASSERT_TRUE(service->register_shortcut(shortcut("ctrl+alt+r"), recorder.handler()));
    ASSERT_TRUE(setxkbmap({"us", "dvorak"}));
    // xdotool presses the key that gives "r" now. The service follows the change
    // as soon as the server tells it, so the first presses may come before that.
    bool fired = false;
    for (int attempt = 0; attempt < 50 && !fired; ++attempt) {
        ASSERT_TRUE(xdotool({"key", "ctrl+alt+r"}));
        fired = recorder.wait_for(ShortcutState::Pressed, 1, 200ms);
    }
    ASSERT_TRUE(fired);
    int presses = recorder.presses();
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+p"}));  // Dvorak's "p" sits where US "r" was
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(recorder.presses(), presses);

    ASSERT_TRUE(setxkbmap({"us"}));
    fired = false;
    for (int attempt = 0; attempt < 50 && !fired; ++attempt) {
        ASSERT_TRUE(xdotool({"key", "ctrl+alt+r"}));
        fired = recorder.wait_for(ShortcutState::Pressed, presses + 1, 200ms);
    }
    EXPECT_TRUE(fired);
}

TEST(X11GlobalShortcuts, KeyHeldByAnotherProgramIsARegistrationErrorAndOthersStillWork) {
    ForeignGrab other("j", true, true);
    ASSERT_TRUE(other.ok());
    ShortcutRecorder taken, untaken;
    auto service = open_service();

    auto refused = service->register_shortcut(shortcut("ctrl+alt+j"), taken.handler());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "ctrl+alt+j is already taken by another program");
    EXPECT_FALSE(service->is_registered(shortcut("ctrl+alt+j")));

    ASSERT_TRUE(service->register_shortcut(shortcut("ctrl+alt+k"), untaken.handler()));
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+k"}));
    EXPECT_TRUE(untaken.wait_for_presses(1));
    EXPECT_EQ(taken.presses(), 0);
}

// The refusals themselves are in the contract test shared with the fake.
TEST(X11GlobalShortcuts, ShortcutRegisteredAgainFiresOnlyItsNewHandler) {
    ShortcutRecorder first, second;
    auto service = open_service();
    ASSERT_TRUE(service->register_shortcut(shortcut("ctrl+alt+d"), first.handler()));
    ASSERT_TRUE(service->unregister_shortcut(shortcut("ctrl+alt+d")));
    ASSERT_TRUE(service->register_shortcut(shortcut("ctrl+alt+d"), second.handler()));
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+d"}));
    EXPECT_TRUE(second.wait_for_presses(1));
    EXPECT_EQ(first.presses(), 0);
}

// Suspended, the keys go to the focused window and no handler runs; the grabs
// are really released (another client can take the key meanwhile), a shortcut
// registered meanwhile is kept, and resuming takes every key back.
TEST(X11GlobalShortcuts, SuspendedShortcutsLeaveTheirKeysToTheFocusedWindow) {
    ShortcutRecorder kept, added;
    auto service = open_service();
    ASSERT_TRUE(service->register_shortcut(shortcut("ctrl+alt+g"), kept.handler()));
    FocusedWindow window;
    ASSERT_TRUE(window.ok());

    service->set_suspended(true);
    {
        ForeignGrab other("g", true, true);
        EXPECT_TRUE(other.ok()) << "the suspended key was still grabbed";
    }
    ASSERT_TRUE(service->register_shortcut(shortcut("ctrl+alt+u"), added.handler()));
    EXPECT_TRUE(service->is_registered(shortcut("ctrl+alt+g")));
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+g"}));
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+u"}));
    // The combinations as the window saw them (the modifier keys' own presses aside).
    auto combinations = [&](std::chrono::milliseconds limit) {
        std::vector<std::string> keys;
        for (const auto& press : window.presses_within(limit)) {
            if (press.ctrl && press.alt && press.keysym.size() == 1) keys.push_back(press.keysym);
        }
        return keys;
    };
    EXPECT_EQ(combinations(500ms), (std::vector<std::string>{"g", "u"}));
    EXPECT_EQ(kept.presses() + added.presses(), 0);

    service->set_suspended(false);
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+g"}));
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+u"}));
    EXPECT_TRUE(kept.wait_for_presses(1));
    EXPECT_TRUE(added.wait_for_presses(1));
    EXPECT_TRUE(combinations(200ms).empty());
}

TEST(X11GlobalShortcuts, KeyTheKeyboardLacksIsARegistrationError) {
    ShortcutRecorder recorder;
    auto service = open_service();
    // Xvfb's keyboard has no F13.
    auto refused = service->register_shortcut(shortcut("f13"), recorder.handler());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "no key of the keyboard gives f13");
}

// Auto-repeat sends presses for as long as the key is held; each would start a
// transform of its own.
TEST(X11GlobalShortcuts, HoldingTheKeysGivesOnePressThenOneRelease) {
    ShortcutRecorder recorder;
    auto service = open_service();
    ASSERT_TRUE(service->register_shortcut(shortcut("ctrl+alt+r"), recorder.handler()));
    ASSERT_TRUE(xdotool({"keydown", "ctrl+alt+r"}));
    ASSERT_TRUE(recorder.wait_for_presses(1));
    std::this_thread::sleep_for(1500ms);  // well past the auto-repeat delay
    EXPECT_EQ(recorder.releases(), 0);
    ASSERT_TRUE(xdotool({"keyup", "r", "alt", "ctrl"}));
    EXPECT_TRUE(recorder.wait_for(ShortcutState::Released, 1));
    EXPECT_EQ(recorder.presses(), 1);
    EXPECT_EQ(recorder.releases(), 1);
}

TEST(X11GlobalShortcuts, HandlersRunWhereTheDispatcherPutsThem) {
    std::atomic<bool> on_main{false};
    std::atomic<int> calls{0};
    auto service = open_service(post_to_main_thread);
    ASSERT_TRUE(service->register_shortcut(shortcut("ctrl+alt+g"), [&](ShortcutState state) {
        if (state == ShortcutState::Pressed) on_main = is_main_thread();
        ++calls;
    }));
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+g"}));
    ASSERT_TRUE(wait_until([&] { return calls.load() >= 1; }));
    EXPECT_TRUE(on_main);
}

TEST(X11GlobalShortcuts, NoXServerIsAnErrorForShortcutsAndKeys) {
    auto shortcuts = X11GlobalShortcuts::open({}, ":3999");
    ASSERT_FALSE(shortcuts);
    EXPECT_EQ(shortcuts.error(), "cannot open the X display");
    auto session = XTestKeyInjector(":3999").open();
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error(), "cannot open the X display");
}

// Every text the settings page's recorder can produce and validate_hotkey accepts
// registers with the real service: the recorder writes the modifiers, then the
// key's value (a character upper-cased, "Plus" for "+", "Space", or the key's
// name). Letters, digits, punctuation with and without Shift, F-keys (those the
// US keyboard has: F13 up are a registration error here) and the navigation keys.
TEST(X11GlobalShortcuts, EveryAcceptedRecordedHotkeyRegisters) {
    std::vector<std::string> keys;
    for (char c = 'A'; c <= 'Z'; ++c) keys.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) keys.emplace_back(1, c);
    for (char c : std::string_view("-=[]\\;',./`!@#$%^&*()_{}|:\"<>?~")) keys.emplace_back(1, c);
    keys.emplace_back("Plus");
    for (int n = 1; n <= 12; ++n) keys.push_back("F" + std::to_string(n));
    for (const char* name : {"Space", "Enter", "Tab", "Escape", "Backspace", "Delete", "Insert", "Home", "End",
                             "PageUp", "PageDown", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "PrintScreen",
                             "Pause", "ContextMenu", "AudioVolumeUp", "MediaPlayPause"}) {
        keys.emplace_back(name);
    }
    auto service = open_service();
    int accepted = 0, refused = 0;
    for (const char* modifiers : {"", "Shift+", "Ctrl+", "Ctrl+Alt+", "Ctrl+Shift+", "Cmd+Alt+Shift+"}) {
        for (const auto& key : keys) {
            std::string text = modifiers + key;
            auto combo = varnel::hotkeys::parse_hotkey(text);
            ASSERT_TRUE(combo) << text;
            if (!varnel::hotkeys::check_global_hotkey(*combo)) {
                ++refused;
                continue;
            }
            ++accepted;
            auto parsed = parse_shortcut(combo->to_canonical_string());
            ASSERT_TRUE(parsed) << text << ": " << parsed.error();
            ShortcutRecorder recorder;
            auto registered = service->register_shortcut(*parsed, recorder.handler());
            EXPECT_TRUE(registered) << text << ": " << registered.error();
            if (registered) {
                EXPECT_TRUE(service->unregister_shortcut(*parsed)) << text;
            }
        }
    }
    EXPECT_GT(accepted, 300);
    EXPECT_GT(refused, 100);  // the bare typing keys
}

// A layout with no Latin letters: no key gives "h", so the shortcut takes the key
// where a US keyboard has "h" (the Cyrillic "р" on a Russian one), and says so once.
TEST(X11GlobalShortcuts, LayoutWithoutLatinLettersUsesTheUsPosition) {
    varnel::testing::LogCapture log;
    ASSERT_TRUE(setxkbmap({"ru"}));
    ShortcutRecorder recorder;
    auto service = open_service();
    auto registered = service->register_shortcut(shortcut("ctrl+alt+h"), recorder.handler());
    ASSERT_TRUE(registered) << registered.error();
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+Cyrillic_er"}));
    EXPECT_TRUE(recorder.wait_for_presses(1));
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+Cyrillic_a"}));  // where "f" is: not this shortcut
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(recorder.presses(), 1);
    auto notes = log.messages("varnel::platform::shortcuts");
    EXPECT_EQ(std::ranges::count_if(notes, [](const std::string& m) { return m.starts_with("No key of the keyboard layout gives ctrl+alt+h"); }), 1);

    // With a Latin group as well, the letter's own key serves, as before.
    ShortcutRecorder latin;
    ASSERT_TRUE(setxkbmap({"us,ru"}));
    auto second = open_service();
    ASSERT_TRUE(second->register_shortcut(shortcut("ctrl+alt+j"), latin.handler()));
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+j"}));
    EXPECT_TRUE(latin.wait_for_presses(1));
    EXPECT_FALSE(log.contains("gives ctrl+alt+j"));
    ASSERT_TRUE(setxkbmap({"us"}));
}

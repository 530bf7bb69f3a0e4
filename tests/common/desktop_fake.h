/*
 * Commands call in through the two desktop interfaces, while tests steer the answers and read the
 * outcome through public fields. A set error makes the matching calls fail until the test clears
 * it. Calls that go into a log are logged before that check, so failed attempts show up too.
 * FakeDesktop's methods take its one mutex, but the windows it hands out have no lock of their
 * own.
 */
#pragma once
// A desktop for the commands' tests: a clipboard text, a log of key events and
// shortcut requests, and windows by label, each with failure switches.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "commands/desktop.h"

namespace varnel::testing {

class FakeDesktopWindow final : public commands::DesktopWindow {
public:
    commands::ServiceResult<void> show() override { return act("show", show_error, true); }
    // Passing the current value of visible back in leaves it unchanged, so focusing a hidden
    // window does not show it.
    commands::ServiceResult<void> set_focus() override { return act("focus", focus_error, visible); }
    commands::ServiceResult<void> hide() override { return act("hide", hide_error, false); }

    bool visible = false;
    std::vector<std::string> calls;
    std::optional<std::string> show_error, focus_error, hide_error;

private:
    commands::ServiceResult<void> act(const char* name, const std::optional<std::string>& error, bool now_visible) {
        calls.emplace_back(name);
        // A failed call stays in calls but leaves visible as it was.
        if (error) return std::unexpected(*error);
        visible = now_visible;
        return {};
    }
};

class FakeDesktop final : public commands::Desktop {
public:
    commands::ServiceResult<std::string> read_clipboard_text() override {
        std::lock_guard guard(mutex);
        if (clipboard_error) return std::unexpected(*clipboard_error);
        if (!clipboard) return std::unexpected(std::string("the clipboard holds no text"));
        // Text ends at the first NUL, so ab, NUL, cd reads as ab; without one, find gives npos and
        // substr returns the whole text.
        return clipboard->substr(0, clipboard->find('\0'));
    }
    commands::ServiceResult<void> write_clipboard_text(std::string_view text) override {
        std::lock_guard guard(mutex);
        if (clipboard_error) return std::unexpected(*clipboard_error);
        clipboard = std::string(text);
        return {};
    }
    commands::ServiceResult<void> send_paste_keys() override {
        std::lock_guard guard(mutex);
        events.emplace_back("paste");
        if (paste_error) return std::unexpected(*paste_error);
        return {};
    }
    commands::DesktopWindow* window(std::string_view label) override {
        std::lock_guard guard(mutex);
        auto it = windows.find(std::string(label));
        return it == windows.end() ? nullptr : it->second.get();
    }
    commands::ServiceResult<void> check_shortcut(std::string_view canonical) override {
        std::lock_guard guard(mutex);
        if (unparsable.contains(std::string(canonical))) return std::unexpected("unknown key in " + std::string(canonical));
        return {};
    }
    commands::ServiceResult<void> register_hotkey(std::string_view canonical, std::string transform_id) override {
        std::lock_guard guard(mutex);
        events.push_back("register " + std::string(canonical) + " " + transform_id);
        if (register_error) return std::unexpected(*register_error);
        return {};
    }
    commands::ServiceResult<void> unregister_hotkey(std::string_view canonical) override {
        std::lock_guard guard(mutex);
        // Succeeds even for a shortcut that was never registered; only the log tells.
        events.push_back("unregister " + std::string(canonical));
        return {};
    }

    FakeDesktopWindow& add_window(const std::string& label) {
        std::lock_guard guard(mutex);
        // Reusing a label destroys the earlier window, so pointers and references to it from
        // window() or add_window dangle.
        return *(windows[label] = std::make_unique<FakeDesktopWindow>());
    }

    // Not recursive: a test that holds it to look at the fields must let go before calling a
    // method here.
    std::mutex mutex;
    std::optional<std::string> clipboard;
    std::optional<std::string> clipboard_error, paste_error, register_error;
    std::map<std::string, std::unique_ptr<FakeDesktopWindow>> windows;
    std::set<std::string> unparsable;  // canonical texts the shortcut service refuses
    std::vector<std::string> events;   // "paste", "register <text> <id>", "unregister <text>"
};

}  // namespace varnel::testing

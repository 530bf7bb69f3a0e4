/*
 * Keeps in memory what the code under test asks of the desktop, so a test can set failures
 * beforehand, play the user's part with press or deliver, and read the recorded calls afterwards.
 * Where a fake has both a mutex and a callback, the mutex is released before the callback runs, so
 * the callback may call the same fake again. The public fields are not locked when a test touches
 * them directly: set them before other threads use the fake, and read them once those threads are
 * done.
 */
#pragma once
// Fakes of the platform services for tests of the code that uses them (the hotkey
// pipeline, the commands, the shell). They keep the contracts of the real services:
// the same refusals, the same shapes of answers, no desktop needed.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/autostart.h"
#include "platform/clipboard.h"
#include "platform/deep_links.h"
#include "platform/global_shortcuts.h"
#include "platform/key_injector.h"
#include "platform/notifier.h"
#include "platform/url_opener.h"
#include "platform/window_state.h"

namespace varnel::testing {

class FakeClipboard final : public platform::Clipboard {
public:
    platform::ServiceResult<std::string> read_text() override {
        std::lock_guard guard(mutex_);
        if (read_error) return platform::service_error(*read_error);
        if (!text) return platform::service_error("the clipboard holds no text");
        // Text ends at its first NUL: after writing the three bytes a, NUL, b this returns "a",
        // while `writes` keeps all three. Without a NUL, find gives npos and substr returns the
        // whole text.
        return text->substr(0, text->find('\0'));
    }
    platform::ServiceResult<void> write_text(std::string_view written) override {
        std::lock_guard guard(mutex_);
        if (write_error) return platform::service_error(*write_error);
        text = std::string(written);
        writes.push_back(*text);
        return {};
    }

    std::optional<std::string> text;  // none: empty, or only an image
    std::optional<std::string> read_error;
    std::optional<std::string> write_error;
    std::vector<std::string> writes;

private:
    std::mutex mutex_;
};

class FakeNotifier final : public platform::Notifier {
public:
    struct Shown {
        std::string title;
        std::string body;
        bool operator==(const Shown&) const = default;
    };
    // Answers at once: a failure is reported before show returns.
    void show(std::string_view title, std::string_view body, platform::NotifyFailed on_failure) override {
        std::unique_lock guard(mutex_);
        if (error) {
            // The message is copied before the lock goes, so on_failure gets a string of its own
            // and can call show or notifications without a deadlock. A failed notification is not
            // added to `shown`.
            std::string failure = *error;
            guard.unlock();
            if (on_failure) on_failure(failure);
            return;
        }
        shown.push_back({std::string(title), std::string(body)});
    }
    platform::NotificationPermission permission_state() override { return permission; }

    std::vector<Shown> notifications() {
        std::lock_guard guard(mutex_);
        return shown;
    }

    std::optional<std::string> error;  // set: no notification server
    platform::NotificationPermission permission = platform::NotificationPermission::Granted;

private:
    std::mutex mutex_;
    std::vector<Shown> shown;
};

class FakeGlobalShortcuts final : public platform::GlobalShortcuts {
public:
    // Refusals are checked in a fixed order: empty handler, own registration, then another
    // program's. Own registrations are compared by modifiers and keysym, so two spellings of one
    // combination collide, while `taken_by_others` is compared by text and needs the same spelling
    // as `shortcut.text`.
    platform::ServiceResult<void> register_shortcut(const platform::Shortcut& shortcut,
                                                    platform::ShortcutHandler handler) override {
        std::lock_guard guard(mutex_);
        if (!handler) return platform::service_error("a shortcut needs a handler");
        if (handlers_.contains(key(shortcut))) {
            return platform::service_error(shortcut.text + " is already registered");
        }
        if (taken_by_others.contains(shortcut.text)) {
            return platform::service_error(shortcut.text + " is already taken by another program");
        }
        handlers_[key(shortcut)] = {shortcut.text, std::move(handler)};
        return {};
    }
    platform::ServiceResult<void> unregister_shortcut(const platform::Shortcut& shortcut) override {
        std::lock_guard guard(mutex_);
        if (handlers_.erase(key(shortcut)) == 0) return platform::service_error(shortcut.text + " is not registered");
        return {};
    }
    bool is_registered(const platform::Shortcut& shortcut) override {
        std::lock_guard guard(mutex_);
        return handlers_.contains(key(shortcut));
    }
    bool wait_for_release(std::chrono::milliseconds) override { return true; }
    // Presses of the given keysyms are ignored while `inject` runs, whatever their modifiers. The
    // lock is not held during the call, so `inject` can press shortcuts or register them.
    void ignoring_own_keys(std::span<const std::uint32_t> own_keysyms, const std::function<void()>& inject) override {
        {
            std::lock_guard guard(mutex_);
            injecting_.insert(own_keysyms.begin(), own_keysyms.end());
            ++injections;
        }
        inject();
        std::lock_guard guard(mutex_);
        // Removes one entry per keysym by iterator; erasing by value would drop the entries of an
        // overlapping call as well. With two calls running for the same keysym the multiset holds
        // it twice, and after the first ends press still returns false for it.
        for (std::uint32_t keysym : own_keysyms) injecting_.erase(injecting_.find(keysym));
    }

    // The user presses and releases the combination; false when nothing is
    // registered for it, it is on a key the program is sending itself, or shortcuts are suspended.
    bool press(const platform::Shortcut& shortcut) {
        // The handler is copied out and called without the lock, so it may unregister its own
        // shortcut: the copy stays alive and still gets Released.
        platform::ShortcutHandler handler;
        {
            std::lock_guard guard(mutex_);
            auto it = handlers_.find(key(shortcut));
            if (it == handlers_.end() || injecting_.contains(shortcut.keysym) || suspended) return false;
            handler = it->second.second;
        }
        handler(platform::ShortcutState::Pressed);
        handler(platform::ShortcutState::Released);
        return true;
    }

    // Texts come in the order of the map's keys, by modifiers and then keysym, not in the order of
    // registration.
    std::vector<std::string> registered() {
        std::lock_guard guard(mutex_);
        std::vector<std::string> texts;
        for (const auto& [k, entry] : handlers_) texts.push_back(entry.first);
        return texts;
    }

    // Registrations stay in place while suspended, so is_registered still answers true and presses
    // work again after set_suspended(false).
    void set_suspended(bool on) override {
        std::lock_guard guard(mutex_);
        suspended = on;
    }

    std::set<std::string> taken_by_others;  // canonical texts another program holds
    int injections = 0;  // calls of ignoring_own_keys
    bool suspended = false;  // presses fire nothing meanwhile

private:
    std::multiset<std::uint32_t> injecting_;
    static std::pair<unsigned, std::uint32_t> key(const platform::Shortcut& s) { return {s.modifiers, s.keysym}; }
    std::mutex mutex_;
    std::map<std::pair<unsigned, std::uint32_t>, std::pair<std::string, platform::ShortcutHandler>> handlers_;
};

// Every key event of every session goes to one shared log: "release modifiers",
// "press Control", "click V", "release Control", and "close" when a session ends
// (the real one then releases what it still holds).
class FakeKeyInjector final : public platform::KeyInjector {
public:
    // Each session refers back to this injector and writes "close" into its log when destroyed, so
    // the injector must outlive the sessions. A failed open makes no session and so leaves no
    // "close" behind.
    platform::ServiceResult<std::unique_ptr<platform::KeyboardSession>> open() override {
        if (open_error) return platform::service_error(*open_error);
        return std::make_unique<Session>(*this);
    }

    std::vector<std::string> events() {
        std::lock_guard guard(mutex_);
        return log_;
    }

    std::optional<std::string> open_error;
    std::optional<std::string> failing_event;  // this event fails, e.g. "click V"
    std::vector<std::string> modifiers_held;  // modifier keys that cannot be released, e.g. "Alt_L"
    std::function<void(const std::string&)> on_event;  // called after each recorded event, on the sending thread

private:
    class Session final : public platform::KeyboardSession {
    public:
        explicit Session(FakeKeyInjector& owner) : owner_(owner) {}
        ~Session() override { owner_.record("close"); }
        platform::ServiceResult<void> send(platform::InjectedKey key, platform::KeyDirection direction) override {
            // Indexed by the enumerator's value, so the words must stay in the order of
            // KeyDirection.
            static constexpr const char* kDirections[] = {"press", "release", "click"};
            std::string event = std::string(kDirections[static_cast<int>(direction)]) + " " +
                                (key == platform::InjectedKey::Control ? "Control" : "V");
            // Compared before recording, so a failing event is neither logged nor passed to
            // on_event. It fails each time it is sent as long as `failing_event` is set.
            if (owner_.failing_event == event) return platform::service_error("the key event failed");
            owner_.record(event);
            return {};
        }
        std::vector<std::string> release_modifiers() override {
            owner_.record("release modifiers");
            return owner_.modifiers_held;
        }

    private:
        FakeKeyInjector& owner_;
    };

    // The lock covers just the append, so on_event can read events() and finds the new event
    // already there.
    void record(std::string event) {
        {
            std::lock_guard guard(mutex_);
            log_.push_back(event);
        }
        if (on_event) on_event(event);
    }

    std::mutex mutex_;
    std::vector<std::string> log_;
};

// With `error` set, enable and disable leave `enabled` unchanged, while is_enabled still answers.
class FakeStartAtLogin final : public platform::StartAtLogin {
public:
    platform::ServiceResult<void> enable() override {
        if (error) return platform::service_error(*error);
        enabled = true;
        return {};
    }
    platform::ServiceResult<void> disable() override {
        if (error) return platform::service_error(*error);
        enabled = false;
        return {};
    }
    platform::ServiceResult<bool> is_enabled() override { return enabled; }

    bool enabled = false;
    std::optional<std::string> error;
};

class FakeUrlOpener final : public platform::UrlOpener {
public:
    platform::ServiceResult<void> open(std::string_view url) override {
        if (!platform::is_openable_url(url)) return platform::service_error("only http, https and mailto URLs are opened");
        std::lock_guard guard(mutex_);
        opened.emplace_back(url);
        return {};
    }
    platform::ServiceResult<void> open_folder(const std::filesystem::path& folder) override {
        // Looks at the real file system, so a test needs an existing folder even though nothing is
        // opened.
        if (!std::filesystem::is_directory(folder)) return platform::service_error("not a folder: " + folder.string());
        std::lock_guard guard(mutex_);
        folders_opened.push_back(folder);
        return {};
    }
    std::vector<std::string> opened;
    std::vector<std::filesystem::path> folders_opened;

private:
    std::mutex mutex_;
};

class FakeWindowStateStore final : public platform::WindowStateStore {
public:
    platform::ServiceResult<std::optional<platform::WindowState>> load(std::string_view label) override {
        std::lock_guard guard(mutex_);
        auto it = states.find(std::string(label));
        // An unknown label is a success holding an empty optional, not an error, which lets
        // callers tell "nothing saved" from a failure.
        if (it == states.end()) return std::optional<platform::WindowState>();
        return std::optional(it->second);
    }
    platform::ServiceResult<void> save(std::string_view label, const platform::WindowState& state) override {
        std::lock_guard guard(mutex_);
        states[std::string(label)] = state;
        return {};
    }
    std::map<std::string, platform::WindowState> states;

private:
    std::mutex mutex_;
};

class FakeDeepLinkSource final : public platform::DeepLinkSource {
public:
    // A later listener replaces the earlier one. deliver calls it on the calling thread and
    // returns after it has finished.
    void listen(platform::DeepLinkHandler listener) override { handler = std::move(listener); }
    // A deep-link event as the desktop would raise it; false without a listener.
    bool deliver(const std::string& payload) {
        if (!handler) return false;
        handler(payload);
        return true;
    }
    platform::DeepLinkHandler handler;
};

}  // namespace varnel::testing

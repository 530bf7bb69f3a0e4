/*
 * Handlers append each state to a list under a mutex and wake the waiters, so a test can block
 * until enough events have arrived or a limit passes.
 */
#pragma once
// Records what a shortcut handler was called with, from whatever thread calls it.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/global_shortcuts.h"

namespace varnel::testing {

class ShortcutRecorder {
public:
    platform::ShortcutHandler handler() {
        // Captures `this`, so the recorder must outlive every copy of the handler.
        return [this](platform::ShortcutState state) {
            std::lock_guard guard(mutex_);
            states_.push_back(state);
            changed_.notify_all();
        };
    }

    int count(platform::ShortcutState state) {
        std::lock_guard guard(mutex_);
        int n = 0;
        for (auto s : states_) n += s == state;
        return n;
    }

    int presses() { return count(platform::ShortcutState::Pressed); }
    int releases() { return count(platform::ShortcutState::Released); }

    bool wait_for(platform::ShortcutState state, int n,
                  std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock guard(mutex_);
        // Counts from the start of the list each time, so events that came before the call count
        // too; gives false if the limit passes first.
        return changed_.wait_for(guard, limit, [&] {
            int seen = 0;
            for (auto s : states_) seen += s == state;
            return seen >= n;
        });
    }
    bool wait_for_presses(int n) { return wait_for(platform::ShortcutState::Pressed, n); }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<platform::ShortcutState> states_;
};

// Throws the parse error, so a mistyped text never reaches the dereference below.
inline platform::Shortcut shortcut(const char* text) {
    auto parsed = platform::parse_shortcut(text);
    if (!parsed) throw std::runtime_error(parsed.error());
    return *parsed;
}

}  // namespace varnel::testing

#pragma once
// Global shortcuts: a key combination that fires its handler whatever window has
// the focus. Each shortcut has its own handler; the service reports key-down and
// key-up (callers that only act on a press ignore Released).
#include <chrono>
#include <functional>

#include "platform/service_result.h"
#include "platform/shortcut_keys.h"

namespace varnel::platform {

enum class ShortcutState { Pressed, Released };

using ShortcutHandler = std::function<void(ShortcutState)>;

class GlobalShortcuts {
public:
    virtual ~GlobalShortcuts() = default;

    // Fails when the shortcut is already registered here, when the keyboard has no
    // such key, or when another program holds the combination.
    virtual ServiceResult<void> register_shortcut(const Shortcut& shortcut, ShortcutHandler handler) = 0;
    // Fails when the shortcut is not registered.
    virtual ServiceResult<void> unregister_shortcut(const Shortcut& shortcut) = 0;
    virtual bool is_registered(const Shortcut& shortcut) = 0;

    // Waits until the keys and modifiers of every shortcut pressed so far are up
    // again, at most `limit`. True when they are up. A synthetic paste calls this
    // so that it is neither eaten by the hotkey nor combined with its modifiers.
    virtual bool wait_for_release(std::chrono::milliseconds limit) = 0;

    // Runs `inject`, which sends synthetic keys and returns once they are sent, and
    // ignores the presses of registered shortcuts that those keys cause: keys the
    // program sends itself never fire one of its own shortcuts.
    virtual void ignoring_own_keys(const std::function<void()>& inject) = 0;

    // While suspended no shortcut fires and their keys reach the focused window as
    // ordinary presses (the settings page records a hotkey meanwhile). Registrations
    // are kept and checked as usual; resuming takes every key back.
    virtual void set_suspended(bool suspended) = 0;
};

}  // namespace varnel::platform

#pragma once
// Global shortcuts on X11: passive key grabs (XGrabKey) on the root windows, made
// and served by a thread of the service's own with its own display connection, so
// that no caller needs the Qt event loop. Registering and unregistering may be
// called from any thread; they wait for the service thread's answer.
//
// A shortcut names a key by the symbol it gives: the grab is taken on the key that
// gives it under the current keyboard layout, with the modifiers of the symbol's
// level added ("ctrl+alt+plus" is Ctrl+Alt+Shift and "=" on a US keyboard), and on
// the keypad's key for "+", "-", "*", "/" and Enter as well. When no key of any
// group gives it (a layout with no Latin letters), the key at the symbol's place
// on a US keyboard is taken, with an info line. When the layout or
// the keyboard changes, every shortcut is grabbed again where its keys are now.
// A grab is taken for every combination of Lock and NumLock, so CapsLock and
// NumLock do not stop a shortcut. A combination that another client holds comes
// back as a registration error at once (the grab is checked with a server round
// trip). When a press arrives the keyboard grab that the press activated is given
// up, so that keys sent afterwards reach the focused window. Auto-repeat presses
// of a held key are dropped: one press, one Pressed. Released is reported once
// the key is seen up (the grab is gone by then, so the key-up event itself goes to
// the focused window). Presses caused by keys the program sends itself (through
// ignoring_own_keys) are dropped; the user's presses of other shortcuts meanwhile
// are not.
#include <functional>
#include <memory>

#include "platform/global_shortcuts.h"

namespace varnel::platform {

class X11GlobalShortcuts final : public GlobalShortcuts {
public:
    // Runs a handler call somewhere. The shell passes post_to_main_thread so that
    // handlers run on the event-loop thread; the default runs them on the service
    // thread. Handlers must return at once.
    using Dispatcher = std::function<void(std::function<void()>)>;

    // Opens its own connection to `display_name` (null: $DISPLAY) and starts the thread.
    static ServiceResult<std::unique_ptr<X11GlobalShortcuts>> open(Dispatcher dispatch = {},
                                                                   const char* display_name = nullptr);
    ~X11GlobalShortcuts() override;  // releases every grab and ends the thread

    ServiceResult<void> register_shortcut(const Shortcut& shortcut, ShortcutHandler handler) override;
    ServiceResult<void> unregister_shortcut(const Shortcut& shortcut) override;
    bool is_registered(const Shortcut& shortcut) override;
    // Answers false at once when called on the service thread itself.
    bool wait_for_release(std::chrono::milliseconds limit) override;
    void ignoring_own_keys(std::span<const std::uint32_t> own_keysyms, const std::function<void()>& inject) override;
    // Suspending releases every grab; resuming grabs again under the current layout.
    void set_suspended(bool suspended) override;

    struct Impl;

private:
    explicit X11GlobalShortcuts(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace varnel::platform

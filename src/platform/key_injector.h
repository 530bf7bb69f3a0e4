#pragma once
// Synthetic key presses (the paste keystroke). A session is one connection to the
// input facility; closing it releases every key it still holds down. A session is
// used by one thread.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/global_shortcuts.h"
#include "platform/service_result.h"

namespace varnel::platform {

enum class InjectedKey { Control, V };

// The X keysyms of the injected keys (Control_L and "v"), by which the shortcut
// service tells the program's own presses from the user's.
inline constexpr std::uint32_t kInjectedKeysyms[] = {0xffe3, 0x76};
enum class KeyDirection { Press, Release, Click };

class KeyboardSession {
public:
    virtual ~KeyboardSession() = default;  // releases the keys still down
    virtual ServiceResult<void> send(InjectedKey key, KeyDirection direction) = 0;
    // Releases every modifier key (Shift, Control, Alt, Super...) that is down, so
    // that the keys sent next arrive without them. Nothing is pressed again later.
    // Answers the names of the modifier keys still down afterwards (a key held on a
    // physical keyboard may not be released this way); empty when none is.
    virtual std::vector<std::string> release_modifiers() = 0;
};

class KeyInjector {
public:
    virtual ~KeyInjector() = default;
    virtual ServiceResult<std::unique_ptr<KeyboardSession>> open() = 0;
};

enum class OnKeyFailure { Stop, Continue };

// Control down, a click of "v", Control up. With Stop the first failure ends the
// sequence and is answered; with Continue a key that fails is skipped, the others
// are sent, and the first failure is answered afterwards.
ServiceResult<void> send_paste_keys(KeyboardSession& session, OnKeyFailure on_failure);

struct PasteTiming {
    std::chrono::milliseconds minimum_wait{50};
    std::chrono::milliseconds release_limit{1000};
};

struct PasteError {
    enum class Kind {
        NoKeyboardInput,  // the session could not be opened
        KeysHeld,  // modifier keys stayed down: Ctrl+V would have arrived as another combination
        KeyFailed,  // with Stop: a key event failed
    };
    Kind kind;
    std::string text;
};

// The paste after a hotkey: blocks the calling thread for the minimum wait, then
// until the hotkey's keys and modifiers are up (at most the release limit, when
// `shortcuts` is given), opens a session, releases the modifiers still down and
// sends the keys, so that the focused window gets Ctrl+V and nothing else. The
// shortcut service ignores the presses these keys cause. When a modifier cannot
// be released no key is sent.
std::expected<void, PasteError> paste_after_hotkey(KeyInjector& injector, GlobalShortcuts* shortcuts,
                                                   OnKeyFailure on_failure, PasteTiming timing = {});

}  // namespace varnel::platform

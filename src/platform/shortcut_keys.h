#pragma once
// The shortcut texts the global-shortcut service accepts: modifier names and one
// key name joined by "+", compared without regard to ASCII case. Modifiers:
// ctrl/control, alt, shift, super/meta/cmd. Keys: one character (letters, digits,
// punctuation, any other single character), or a named key (space, enter, tab,
// escape, backspace, delete, insert, home, end, pageup, pagedown, the arrows,
// f1-f24, numpad keys, media keys, and the keyboard-code names such as "keya",
// "digit1" and "backslash"). This is the one table of key names.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/service_result.h"

namespace varnel::platform {

enum ShortcutModifier : unsigned {
    kCtrl = 1u << 0,
    kAlt = 1u << 1,
    kShift = 1u << 2,
    kSuper = 1u << 3,
};

struct Shortcut {
    unsigned modifiers = 0;  // ShortcutModifier bits
    std::uint32_t keysym = 0;  // the X keysym of the key
    std::string text;  // canonical: "ctrl+alt+shift+super+<key>", lower case

    bool operator==(const Shortcut&) const = default;
};

// The parse message on failure (the command layer prefixes "Invalid shortcut format: ").
ServiceResult<Shortcut> parse_shortcut(std::string_view text);

// The keysym of a key name as above, or 0 when the name is unknown.
std::uint32_t keysym_for_key_name(std::string_view name);

}  // namespace varnel::platform

#pragma once
// The shortcut texts the global-shortcut service accepts: modifier names and one
// key joined by "+", in the vocabulary of the hotkey module. Modifiers are the
// aliases parse_hotkey knows (ctrl, control, alt, shift, super, meta, cmd, ...),
// compared without regard to case; the key is one that hotkeys::keysym_name
// names. Only the last part may be the key, so a typo such as "hyper+a" is
// refused rather than read as a bare "a".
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
    std::string text;  // the canonical form: HotkeyCombo::to_canonical_string

    bool operator==(const Shortcut&) const = default;
};

// The parse message on failure (the command layer prefixes "Invalid shortcut format: ").
ServiceResult<Shortcut> parse_shortcut(std::string_view text);

}  // namespace varnel::platform

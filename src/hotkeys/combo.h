#pragma once
// Hotkey texts: a free text such as "cmdorctrl + shift + v" parsed into a
// HotkeyCombo, and the three forms it is written back in. The display form is
// what the hotkey manager stores and answers, the shortcut form is what the
// settings page shows, and the canonical form is what the global-shortcut
// service is given.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace varnel::hotkeys {

// Declaration order is also the order modifiers are written in.
enum class HotkeyModifier { Ctrl, Alt, Shift, Meta };

std::string_view display_name(HotkeyModifier modifier);    // "Ctrl", "Alt", "Shift", "Meta"
std::string_view shortcut_name(HotkeyModifier modifier);   // "Ctrl", "Alt", "Shift", "Win"
std::string_view canonical_name(HotkeyModifier modifier);  // "ctrl", "alt", "shift", "super"

// The modifier an already trimmed and lower-cased part names ("control", "opt",
// "cmd", ...), or none when the part is a key.
std::optional<HotkeyModifier> modifier_for_alias(std::string_view lowered_part);

struct HotkeyCombo {
    // As written by the parser (repeats included) until normalised; afterwards
    // sorted Ctrl, Alt, Shift, Meta with each at most once.
    std::vector<HotkeyModifier> modifiers;
    // The main key; upper-cased by normalize. May be empty ("Ctrl+", "   ").
    std::string key;

    static HotkeyCombo normalize(HotkeyCombo combo);

    std::string to_display_string() const;
    std::string to_shortcut_string() const;
    std::string to_canonical_string() const;

    bool operator==(const HotkeyCombo&) const = default;
};

// Parses a hotkey text into a normalised combo. Fails with a Hotkey error only for
// the empty text ("Empty hotkey string") and for a text without a key part ("No key
// specified"); any word that is not a modifier alias becomes the key.
Result<HotkeyCombo> parse_hotkey(std::string_view text);

}  // namespace varnel::hotkeys

#pragma once
// Combinations that may not reach the program on macOS (the system keeps them for
// itself), and a nearby combination to offer instead. Pure functions of the text
// forms; nothing here looks at bindings.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "hotkeys/combo.h"

namespace varnel::hotkeys {

// For each digit "Cmd+Option+<d>", "Cmd+Alt+<d>", "Meta+Alt+<d>", then F1 to F4.
extern const std::array<std::string_view, 34> MACOS_RISKY_COMBINATIONS;

// A table entry occurs in the display or the shortcut form (case ignored), or the
// combo holds Alt and Meta with a single ASCII digit as its key.
bool is_macos_risky_hotkey(const HotkeyCombo& combo);

// In the shortcut form: Meta+Alt without Shift becomes Meta+Shift (keeping Ctrl);
// a bare F1 to F26 becomes Ctrl+Shift and the letter of its number. Otherwise none.
std::optional<std::string> suggest_alternative_hotkey(const HotkeyCombo& combo);

}  // namespace varnel::hotkeys

#pragma once
// The key names a global shortcut may carry, by the key's text in the canonical
// form (lower case). This is the one place that decides which keys the shortcut
// service accepts, so the catalogue defaults, the texts the settings page records
// and hand-written texts in config.json are all judged by the same table.
//
// Accepted:
// - named keys: the key values a web page's key recorder reports, lower-cased
//   ("enter", "escape", "tab", "backspace", "delete", "insert", "home", "end",
//   "pageup", "pagedown", "arrowup" ... "arrowright", "f1" to "f24", "capslock",
//   "numlock", "scrolllock", "pause", "printscreen", "contextmenu", the media keys
//   "audiovolumeup" and kin, and "space"), plus the short forms people type
//   ("return", "esc", "del", "ins", "pgup", "pgdn", "up", "down", "left",
//   "right", "print", "menu") and "plus" for the "+" key, which cannot be
//   written as a key part;
// - a single printable character: "a" to "z", "0" to "9", ASCII punctuation
//   ("\\", "/", ",", "[", "`", "!" ...), and any other single character that is
//   neither white space nor a control character ("é").
// Everything else ("foo", "dead", "unidentified", the empty key) is refused.
//
// A global hotkey also needs Ctrl, Alt or Win when its key types a character or
// edits or moves (every single character, Space, Enter, Tab, Escape, Backspace,
// Delete, Insert, the arrows, Home, End, Page Up/Down, the punctuation names):
// alone or with Shift it would swallow that key in every program. Keys that type
// nothing (F1-F24, Print, Pause, the lock keys, Menu, media keys) may stand alone.
//
// A shortcut service reads a canonical text back with parse_hotkey (every
// canonical modifier name is an alias) and looks the combo's key up here.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "hotkeys/combo.h"

namespace varnel::hotkeys {

// A named key and the X keysym name (as XStringToKeysym reads it) that it stands for.
struct NamedKey {
    std::string_view name;
    std::string_view keysym;
    bool needs_modifier;  // types, edits or moves: never a global hotkey alone or with Shift
};

// Every named key, in a fixed order.
std::span<const NamedKey> named_keys();

// The X keysym name for a hotkey's key ("F5" or "f5" -> "F5", "\\" -> "backslash",
// "É" -> "U00E9"), or none when the key is not in the vocabulary. The key is
// compared lower-cased, as the canonical form writes it, so a combo's `key` and the
// key part of a canonical text give the same answer. Single characters beyond
// ASCII come back as "U" followed by at least four upper-case hex digits.
std::optional<std::string> keysym_name(std::string_view key);

inline constexpr std::string_view kNeedsModifierMessage = "a global hotkey needs Ctrl, Alt or Win";

// Whether a combo can be a global hotkey: its key is in the vocabulary, and a key
// that types, edits or moves comes with Ctrl, Alt or Win. Fails with a Hotkey
// error saying why. Every combo that passes registers with the shortcut service
// on a keyboard that has the key.
Result<void> check_global_hotkey(const HotkeyCombo& combo);

}  // namespace varnel::hotkeys

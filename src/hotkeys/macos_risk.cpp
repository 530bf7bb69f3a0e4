/*
 * Tells whether a combo is among those listed as risky on macOS, and proposes another one. The two
 * functions are independent: the suggestion looks at modifiers and key alone, so it also answers
 * for combos that are not listed, such as Meta+Alt+K.
 */
#include "hotkeys/macos_risk.h"

#include <algorithm>

#include "base/unicode.h"

namespace varnel::hotkeys {

const std::array<std::string_view, 34> MACOS_RISKY_COMBINATIONS = {
    "Cmd+Option+0", "Cmd+Alt+0", "Meta+Alt+0", "Cmd+Option+1", "Cmd+Alt+1", "Meta+Alt+1",
    "Cmd+Option+2", "Cmd+Alt+2", "Meta+Alt+2", "Cmd+Option+3", "Cmd+Alt+3", "Meta+Alt+3",
    "Cmd+Option+4", "Cmd+Alt+4", "Meta+Alt+4", "Cmd+Option+5", "Cmd+Alt+5", "Meta+Alt+5",
    "Cmd+Option+6", "Cmd+Alt+6", "Meta+Alt+6", "Cmd+Option+7", "Cmd+Alt+7", "Meta+Alt+7",
    "Cmd+Option+8", "Cmd+Alt+8", "Meta+Alt+8", "Cmd+Option+9", "Cmd+Alt+9", "Meta+Alt+9",
    "F1",           "F2",        "F3",         "F4",
};

namespace {

bool has(const HotkeyCombo& combo, HotkeyModifier modifier) {
    return std::ranges::find(combo.modifiers, modifier) != combo.modifiers.end();
}

}  // namespace

bool is_macos_risky_hotkey(const HotkeyCombo& combo) {
    std::string display = base::unicode::to_lower(combo.to_display_string());
    std::string shortcut = base::unicode::to_lower(combo.to_shortcut_string());
    for (std::string_view entry : MACOS_RISKY_COMBINATIONS) {
        std::string lowered = base::unicode::to_lower(entry);
        if (display.find(lowered) != std::string::npos || shortcut.find(lowered) != std::string::npos) return true;
    }
    // A normalised combo reads "Alt+Meta+1" or "Alt+Win+1", an order no entry of the list uses, so
    // this test finds the digit combos by their parts.
    bool digit_key = combo.key.size() == 1 && combo.key[0] >= '0' && combo.key[0] <= '9';
    return has(combo, HotkeyModifier::Alt) && has(combo, HotkeyModifier::Meta) && digit_key;
}

std::optional<std::string> suggest_alternative_hotkey(const HotkeyCombo& combo) {
    // Shift takes the place of Alt, and Ctrl is kept if present: Alt+Meta+1 becomes "Shift+Win+1".
    // With Shift already held there is nothing to swap in, and the answer is none.
    if (has(combo, HotkeyModifier::Meta) && has(combo, HotkeyModifier::Alt) && !has(combo, HotkeyModifier::Shift)) {
        HotkeyCombo alternative;
        if (has(combo, HotkeyModifier::Ctrl)) alternative.modifiers.push_back(HotkeyModifier::Ctrl);
        alternative.modifiers.push_back(HotkeyModifier::Meta);
        alternative.modifiers.push_back(HotkeyModifier::Shift);
        alternative.key = combo.key;
        return HotkeyCombo::normalize(std::move(alternative)).to_shortcut_string();
    }
    const std::string& key = combo.key;
    // Expects the upper-case "F" that normalize leaves. The size limit also keeps stoi to one or
    // two digits.
    bool function_key = combo.modifiers.empty() && (key.size() == 2 || key.size() == 3) && key[0] == 'F' &&
                        std::all_of(key.begin() + 1, key.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!function_key) return std::nullopt;
    int n = std::stoi(key.substr(1));
    // The number picks a letter, F1 giving A and F4 giving D, so 26 is the last that has one; F0
    // and F27 get no suggestion.
    if (n < 1 || n > 26) return std::nullopt;
    return "Ctrl+Shift+" + std::string(1, static_cast<char>('A' + n - 1));
}

}  // namespace varnel::hotkeys

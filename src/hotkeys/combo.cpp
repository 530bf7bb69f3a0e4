/*
 * Parses a hotkey text into modifiers and a key, and writes a combo back in three spellings.
 * parse_hotkey splits at "+", tries each lower-cased part as a modifier alias, and finishes with
 * normalize. The writers share join_form and one name table, and differ in the column they take
 * and in the case of the key.
 */
#include "hotkeys/combo.h"

#include <algorithm>
#include <array>

#include "base/lines.h"
#include "base/unicode.h"

namespace varnel::hotkeys {
namespace {

struct ModifierNames {
    HotkeyModifier modifier;
    std::string_view display;
    std::string_view shortcut;
    std::string_view canonical;
    std::array<std::string_view, 6> aliases;  // unused slots stay empty
};

// Rows must follow the enum's declaration order, because names_of uses the enum value as the
// index: Meta is 3 and takes the fourth row.
constexpr std::array<ModifierNames, 4> kModifiers = {{
    {HotkeyModifier::Ctrl, "Ctrl", "Ctrl", "ctrl", {"ctrl", "control", "cmdorctrl", "commandorcontrol"}},
    {HotkeyModifier::Alt, "Alt", "Alt", "alt", {"alt", "opt", "option"}},
    {HotkeyModifier::Shift, "Shift", "Shift", "shift", {"shift"}},
    {HotkeyModifier::Meta, "Meta", "Win", "super", {"cmd", "win", "meta", "super", "command", "windows"}},
}};

const ModifierNames& names_of(HotkeyModifier modifier) { return kModifiers[static_cast<std::size_t>(modifier)]; }

template <typename NameOf>
std::string join_form(const HotkeyCombo& combo, NameOf name_of, std::string_view key) {
    std::string out;
    // Each modifier brings its own "+", so a combo without modifiers is just the key, and an empty
    // key leaves "Ctrl+".
    for (HotkeyModifier m : combo.modifiers) {
        out += name_of(m);
        out += '+';
    }
    out += key;
    return out;
}

}  // namespace

std::string_view display_name(HotkeyModifier modifier) { return names_of(modifier).display; }
std::string_view shortcut_name(HotkeyModifier modifier) { return names_of(modifier).shortcut; }
std::string_view canonical_name(HotkeyModifier modifier) { return names_of(modifier).canonical; }

std::optional<HotkeyModifier> modifier_for_alias(std::string_view lowered_part) {
    // Without this, an empty part would equal an unused alias slot, and "Ctrl+" would gain a
    // second Ctrl instead of an empty key.
    if (lowered_part.empty()) return std::nullopt;
    for (const auto& names : kModifiers) {
        if (std::ranges::find(names.aliases, lowered_part) != names.aliases.end()) return names.modifier;
    }
    return std::nullopt;
}

HotkeyCombo HotkeyCombo::normalize(HotkeyCombo combo) {
    // unique drops only neighbouring repeats, so the sort comes first: Shift, Ctrl, Shift becomes
    // Ctrl, Shift, Shift and then Ctrl, Shift.
    std::ranges::sort(combo.modifiers);
    auto repeats = std::ranges::unique(combo.modifiers);
    combo.modifiers.erase(repeats.begin(), repeats.end());
    combo.key = base::unicode::to_upper(combo.key);
    return combo;
}

std::string HotkeyCombo::to_display_string() const { return join_form(*this, display_name, key); }

std::string HotkeyCombo::to_shortcut_string() const { return join_form(*this, shortcut_name, key); }

std::string HotkeyCombo::to_canonical_string() const {
    return join_form(*this, canonical_name, base::unicode::to_lower(key));
}

Result<HotkeyCombo> parse_hotkey(std::string_view text) {
    if (text.empty()) return std::unexpected(AppError::hotkey("Empty hotkey string"));
    HotkeyCombo combo;
    // Unset differs from empty: "Ctrl+Shift" leaves it unset and fails, while "Ctrl+" sets an
    // empty key and parses.
    std::optional<std::string_view> key;
    for (std::string_view raw : base::lines::split(text, "+")) {
        std::string_view part = base::lines::trim(raw);
        if (auto modifier = modifier_for_alias(base::unicode::to_lower(part))) {
            combo.modifiers.push_back(*modifier);
        } else {
            key = part;  // a later key part replaces an earlier one
        }
    }
    if (!key) return std::unexpected(AppError::hotkey("No key specified"));
    combo.key = std::string(*key);
    return HotkeyCombo::normalize(std::move(combo));
}

}  // namespace varnel::hotkeys

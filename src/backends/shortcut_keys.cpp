/*
 * Turns shortcut text such as "ctrl+a" into a modifier mask, an X11 keysym and a canonical
 * spelling. The structure is checked first, so that a misplaced or absent part gets a message of
 * its own; then the hotkey parser reads the whole text, and its key is translated to a keysym name
 * and looked up in Xlib.
 */
#include "platform/shortcut_keys.h"

#include <X11/Xlib.h>

#include <fmt/format.h>

#include "base/lines.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "hotkeys/combo.h"
#include "hotkeys/key_names.h"

namespace varnel::platform {

namespace {

// An ill-formed part counts as no modifier and never reaches to_lower. In front it is reported as
// a bad modifier; as the last part it passes for a key until parse_shortcut checks the whole text.
std::optional<hotkeys::HotkeyModifier> modifier_of(std::string_view part) {
    if (!base::utf8::is_valid(part)) return std::nullopt;
    return hotkeys::modifier_for_alias(base::unicode::to_lower(part));
}

unsigned modifier_bit(hotkeys::HotkeyModifier modifier) {
    switch (modifier) {
        case hotkeys::HotkeyModifier::Ctrl: return kCtrl;
        case hotkeys::HotkeyModifier::Alt: return kAlt;
        case hotkeys::HotkeyModifier::Shift: return kShift;
        case hotkeys::HotkeyModifier::Meta: return kSuper;
    }
    return 0;
}

// Every part but the last must name a modifier and the last must be a key; the
// key part on success.
ServiceResult<std::string_view> check_structure(std::string_view text) {
    auto parts = base::lines::split(text, "+");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string_view part = base::lines::trim(parts[i]);
        if (part.empty()) return service_error(fmt::format("'{}' has an empty part", text));
        bool is_modifier = modifier_of(part).has_value();
        // "a+b" fails here because "a" stands where a modifier must; "ctrl+shift" fails below
        // because its last part is a modifier.
        if (i + 1 < parts.size()) {
            if (!is_modifier) {
                return service_error(fmt::format("'{}' is not a modifier (ctrl, alt, shift, super)", part));
            }
        } else if (is_modifier) {
            return service_error(fmt::format("'{}' has no key", text));
        }
    }
    return base::lines::trim(parts.back());
}

}  // namespace

ServiceResult<Shortcut> parse_shortcut(std::string_view text) {
    if (base::lines::trim(text).empty()) return service_error("empty shortcut");
    auto key_part = check_structure(text);
    if (!key_part) return std::unexpected(key_part.error());
    // Reads key_part when called, so it may be used only after the check above.
    auto unknown_key = [&] { return service_error(fmt::format("unknown key '{}'", *key_part)); };
    if (!base::utf8::is_valid(text)) return unknown_key();

    auto combo = hotkeys::parse_hotkey(text);
    if (!combo) return service_error(combo.error().text());
    auto keysym_text = hotkeys::keysym_name(combo->key);
    if (!keysym_text) return unknown_key();
    KeySym keysym = XStringToKeysym(keysym_text->c_str());
    // Xlib answers NoSymbol for a name it does not know.
    if (keysym == NoSymbol) return unknown_key();

    Shortcut shortcut;
    // A modifier named twice sets the same bit once.
    for (auto modifier : combo->modifiers) shortcut.modifiers |= modifier_bit(modifier);
    shortcut.keysym = static_cast<std::uint32_t>(keysym);
    shortcut.text = combo->to_canonical_string();
    return shortcut;
}

}  // namespace varnel::platform

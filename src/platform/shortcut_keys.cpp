/*
 * Turns a shortcut text such as "Ctrl+Shift+A" into modifier bits, an X keysym and a normalised
 * text. parse_shortcut splits at "+", matches all parts but the last against the modifier table
 * and gives the last to keysym_for_key_name. That function tries the name table, then numbered and
 * lettered key codes, then a single character. A keysym of 0 means "unknown" throughout.
 */
#include "platform/shortcut_keys.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <array>
#include <fmt/format.h>
#include <utility>
#include <vector>

#include "support/utf8.h"

namespace varnel::platform {

namespace {

// Names must be in lower case, because the lookup compares them with a lower-cased input.
struct NamedKey {
    std::string_view name;
    std::uint32_t keysym;
};

// Names a recorded browser key value turns into once lower-cased ("arrowup",
// "pageup", "escape", ...), common short forms, and keyboard-code names.
constexpr std::array kNamedKeys = std::to_array<NamedKey>({
    {"space", XK_space},
    {"enter", XK_Return},
    {"return", XK_Return},
    {"tab", XK_Tab},
    {"escape", XK_Escape},
    {"esc", XK_Escape},
    {"backspace", XK_BackSpace},
    {"delete", XK_Delete},
    {"del", XK_Delete},
    {"insert", XK_Insert},
    {"ins", XK_Insert},
    {"home", XK_Home},
    {"end", XK_End},
    {"pageup", XK_Prior},
    {"pgup", XK_Prior},
    {"pagedown", XK_Next},
    {"pgdn", XK_Next},
    {"arrowup", XK_Up},
    {"up", XK_Up},
    {"arrowdown", XK_Down},
    {"down", XK_Down},
    {"arrowleft", XK_Left},
    {"left", XK_Left},
    {"arrowright", XK_Right},
    {"right", XK_Right},
    {"printscreen", XK_Print},
    {"print", XK_Print},
    {"pause", XK_Pause},
    {"scrolllock", XK_Scroll_Lock},
    {"capslock", XK_Caps_Lock},
    {"numlock", XK_Num_Lock},
    {"contextmenu", XK_Menu},
    {"menu", XK_Menu},
    {"plus", XK_plus},
    {"minus", XK_minus},
    {"equal", XK_equal},
    {"comma", XK_comma},
    {"period", XK_period},
    {"slash", XK_slash},
    {"backslash", XK_backslash},
    {"semicolon", XK_semicolon},
    {"quote", XK_apostrophe},
    {"backquote", XK_grave},
    {"bracketleft", XK_bracketleft},
    {"bracketright", XK_bracketright},
    {"numpadadd", XK_KP_Add},
    {"numpadsubtract", XK_KP_Subtract},
    {"numpadmultiply", XK_KP_Multiply},
    {"numpaddivide", XK_KP_Divide},
    {"numpaddecimal", XK_KP_Decimal},
    {"numpadenter", XK_KP_Enter},
    {"audiovolumeup", XF86XK_AudioRaiseVolume},
    {"audiovolumedown", XF86XK_AudioLowerVolume},
    {"audiovolumemute", XF86XK_AudioMute},
    {"mediaplaypause", XF86XK_AudioPlay},
    {"mediastop", XF86XK_AudioStop},
    {"mediatracknext", XF86XK_AudioNext},
    {"mediatrackprevious", XF86XK_AudioPrev},
});

struct ModifierName {
    std::string_view name;
    unsigned bit;
};

// Aliases share a bit, so "ctrl+control+a" sets the same modifiers as "ctrl+a".
constexpr std::array kModifierNames = std::to_array<ModifierName>({
    {"ctrl", kCtrl},
    {"control", kCtrl},
    {"alt", kAlt},
    {"shift", kShift},
    {"super", kSuper},
    {"meta", kSuper},
    {"cmd", kSuper},
});

// Touches A to Z alone, independent of the locale; the bytes of multi-byte UTF-8 characters pass
// through unchanged.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string_view trim_ascii(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A name followed by a decimal number in [first, last]: "f12", "digit7".
std::optional<int> numbered(std::string_view name, std::string_view prefix, int first, int last) {
    // One or two digits must follow the prefix, which keeps n at 99 or less and leaves a bare "f"
    // to be read as the letter.
    if (!name.starts_with(prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 2) return {};
    int n = 0;
    for (char c : name.substr(prefix.size())) {
        if (c < '0' || c > '9') return {};
        n = n * 10 + (c - '0');
    }
    // Refuses a leading zero, so "f01" is not another spelling of "f1", while the single digit of
    // "digit0" still passes.
    if (name.size() == prefix.size() + 2 && name[prefix.size()] == '0') return {};
    if (n < first || n > last) return {};
    return n;
}

// X keysyms equal the code point for Latin-1 and are 0x01000000 + code point above.
std::uint32_t keysym_for_character(char32_t cp) {
    // A shortcut names a key, not a typed character, so "A" and "a" both give 0x61; Shift has to
    // be written as a modifier.
    if (cp >= 'A' && cp <= 'Z') return cp - 'A' + 'a';
    if (cp >= 0x21 && cp <= 0x7E) return cp;
    // For example 0xC9 becomes 0xE9. 0xD7 is the multiplication sign, which has no lower case, and
    // falls to the next line unchanged.
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 0x20;  // Latin-1 capitals: the key's lower keysym
    if (cp >= 0xA0 && cp <= 0xFF) return cp;
    // The euro sign, 0x20AC, becomes 0x010020AC. Surrogates are not characters and end up as 0.
    if (cp > 0xFF && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) return 0x01000000u + cp;
    return 0;
}

}  // namespace

std::uint32_t keysym_for_key_name(std::string_view name) {
    std::string lower = ascii_lower(name);
    for (const auto& key : kNamedKeys) {
        if (key.name == lower) return key.keysym;
    }
    // The function-key keysyms are consecutive: "f12" gives XK_F1 + 11.
    if (auto n = numbered(lower, "f", 1, 24)) return XK_F1 + static_cast<std::uint32_t>(*n - 1);
    if (auto n = numbered(lower, "numpad", 0, 9)) return XK_KP_0 + static_cast<std::uint32_t>(*n);
    if (auto n = numbered(lower, "digit", 0, 9)) return XK_0 + static_cast<std::uint32_t>(*n);
    // The keysym of a small Latin letter is its ASCII code, so "keya" gives 0x61.
    if (lower.size() == 4 && lower.starts_with("key") && lower[3] >= 'a' && lower[3] <= 'z') {
        return static_cast<std::uint32_t>(lower[3]);
    }
    // Decoding relies on valid UTF-8, hence the check first. The name is used as given, since
    // keysym_for_character does its own lower-casing.
    if (!support::utf8::is_valid(name)) return 0;
    std::size_t pos = 0;
    char32_t cp = support::utf8::decode_next(name, pos);
    if (pos != name.size()) return 0;  // more than one character and no known name
    return keysym_for_character(cp);
}

ServiceResult<Shortcut> parse_shortcut(std::string_view text) {
    if (trim_ascii(text).empty()) return service_error("empty shortcut");
    Shortcut shortcut;
    std::string_view key_name;
    std::size_t start = 0;
    while (true) {
        std::size_t plus = text.find('+', start);
        std::string_view part = trim_ascii(text.substr(start, plus == std::string_view::npos ? plus : plus - start));
        bool last = plus == std::string_view::npos;
        // This also refuses "ctrl++": the plus key has to be written by name, as "ctrl+plus".
        if (part.empty()) {
            return service_error(fmt::format("'{}' has an empty part", text));
        }
        const ModifierName* modifier = nullptr;
        std::string lower = ascii_lower(part);
        for (const auto& m : kModifierNames) {
            if (m.name == lower) modifier = &m;
        }
        // A modifier in last place is no key, so "ctrl+shift" is refused.
        if (last) {
            if (modifier != nullptr) return service_error(fmt::format("'{}' has no key", text));
            key_name = part;
            break;
        }
        if (modifier == nullptr) {
            return service_error(fmt::format("'{}' is not a modifier (ctrl, alt, shift, super)", part));
        }
        shortcut.modifiers |= modifier->bit;
        start = plus + 1;
    }
    shortcut.keysym = keysym_for_key_name(key_name);
    if (shortcut.keysym == 0) return service_error(fmt::format("unknown key '{}'", key_name));

    // The text is rebuilt in this fixed order whatever the input order: "Shift+CTRL+A" becomes
    // "ctrl+shift+a" with modifiers 1 | 4 = 5.
    static constexpr std::pair<unsigned, std::string_view> kOrder[] = {
        {kCtrl, "ctrl"}, {kAlt, "alt"}, {kShift, "shift"}, {kSuper, "super"}};
    for (const auto& [bit, name] : kOrder) {
        if (shortcut.modifiers & bit) shortcut.text += fmt::format("{}+", name);
    }
    // The key keeps the name it was given: "esc" and "escape" share a keysym but differ in text,
    // which Shortcut's operator== compares as well.
    shortcut.text += ascii_lower(key_name);
    return shortcut;
}

}  // namespace varnel::platform

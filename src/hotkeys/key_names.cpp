#include "hotkeys/key_names.h"

#include <fmt/format.h>

#include <array>

#include "support/unicode.h"
#include "support/utf8.h"

namespace varnel::hotkeys {
namespace {

constexpr NamedKey kNamedKeys[] = {
    {"space", "space"},
    {"enter", "Return"},
    {"return", "Return"},
    {"tab", "Tab"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"backspace", "BackSpace"},
    {"delete", "Delete"},
    {"del", "Delete"},
    {"insert", "Insert"},
    {"ins", "Insert"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "Prior"},
    {"pgup", "Prior"},
    {"pagedown", "Next"},
    {"pgdn", "Next"},
    {"arrowup", "Up"},
    {"up", "Up"},
    {"arrowdown", "Down"},
    {"down", "Down"},
    {"arrowleft", "Left"},
    {"left", "Left"},
    {"arrowright", "Right"},
    {"right", "Right"},
    {"capslock", "Caps_Lock"},
    {"numlock", "Num_Lock"},
    {"scrolllock", "Scroll_Lock"},
    {"pause", "Pause"},
    {"printscreen", "Print"},
    {"print", "Print"},
    {"contextmenu", "Menu"},
    {"menu", "Menu"},
    {"plus", "plus"},
    {"audiovolumeup", "XF86AudioRaiseVolume"},
    {"audiovolumedown", "XF86AudioLowerVolume"},
    {"audiovolumemute", "XF86AudioMute"},
    {"mediaplaypause", "XF86AudioPlay"},
    {"mediastop", "XF86AudioStop"},
    {"mediatracknext", "XF86AudioNext"},
    {"mediatrackprevious", "XF86AudioPrev"},
    {"f1", "F1"},
    {"f2", "F2"},
    {"f3", "F3"},
    {"f4", "F4"},
    {"f5", "F5"},
    {"f6", "F6"},
    {"f7", "F7"},
    {"f8", "F8"},
    {"f9", "F9"},
    {"f10", "F10"},
    {"f11", "F11"},
    {"f12", "F12"},
    {"f13", "F13"},
    {"f14", "F14"},
    {"f15", "F15"},
    {"f16", "F16"},
    {"f17", "F17"},
    {"f18", "F18"},
    {"f19", "F19"},
    {"f20", "F20"},
    {"f21", "F21"},
    {"f22", "F22"},
    {"f23", "F23"},
    {"f24", "F24"},
};

// Keysym names of the ASCII punctuation characters "!" (0x21) to "~" (0x7E);
// letters and digits are their own keysym names.
std::string_view punctuation_keysym(char c) {
    switch (c) {
        case '!': return "exclam";
        case '"': return "quotedbl";
        case '#': return "numbersign";
        case '$': return "dollar";
        case '%': return "percent";
        case '&': return "ampersand";
        case '\'': return "apostrophe";
        case '(': return "parenleft";
        case ')': return "parenright";
        case '*': return "asterisk";
        case '+': return "plus";
        case ',': return "comma";
        case '-': return "minus";
        case '.': return "period";
        case '/': return "slash";
        case ':': return "colon";
        case ';': return "semicolon";
        case '<': return "less";
        case '=': return "equal";
        case '>': return "greater";
        case '?': return "question";
        case '@': return "at";
        case '[': return "bracketleft";
        case '\\': return "backslash";
        case ']': return "bracketright";
        case '^': return "asciicircum";
        case '_': return "underscore";
        case '`': return "grave";
        case '{': return "braceleft";
        case '|': return "bar";
        case '}': return "braceright";
        case '~': return "asciitilde";
        default: return {};
    }
}

// `key` is valid UTF-8 and lower case.
std::optional<std::string> single_character_keysym(std::string_view key) {
    if (key.empty()) return std::nullopt;
    std::size_t pos = 0;
    char32_t cp = support::utf8::decode_next(key, pos);
    if (pos != key.size()) return std::nullopt;  // more than one character
    if (cp < 0x80) {
        char c = static_cast<char>(cp);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return std::string(1, c);
        std::string_view name = punctuation_keysym(c);
        if (name.empty()) return std::nullopt;  // control characters and space
        return std::string(name);
    }
    // C1 controls and white space are no keys; every other character is named by its code point.
    if (cp < 0xA0 || support::unicode::is_white_space(cp)) return std::nullopt;
    return fmt::format("U{:04X}", static_cast<std::uint32_t>(cp));
}

}  // namespace

std::span<const NamedKey> named_keys() { return kNamedKeys; }

std::optional<std::string> keysym_name(std::string_view key) {
    if (!support::utf8::is_valid(key)) return std::nullopt;
    std::string lowered = support::unicode::to_lower(key);
    for (const NamedKey& named : kNamedKeys) {
        if (named.name == lowered) return std::string(named.keysym);
    }
    return single_character_keysym(lowered);
}

}  // namespace varnel::hotkeys

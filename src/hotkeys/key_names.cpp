/*
 * Decides which key texts a global hotkey may use and gives their X keysym names. keysym_name
 * lower-cases the key, looks it up in the table of named keys, and otherwise tries it as a single
 * character. check_global_hotkey builds on that answer and adds the modifier rule, for which the
 * same table holds a flag per named key. The table is constant and the functions keep no state
 * between calls.
 */
#include "hotkeys/key_names.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "base/unicode.h"
#include "base/utf8.h"

namespace varnel::hotkeys {
namespace {

// Names must be in lower case, since find_named compares them exactly with a lowered text; an
// entry with a capital would never match. Several names may share a keysym ("esc" and "escape"
// both give "Escape"), so a keysym does not lead back to one name. A new key that types, edits or
// moves needs `true` in the last column, or it could be registered alone.
constexpr NamedKey kNamedKeys[] = {
    {"space", "space", true},
    {"enter", "Return", true},
    {"return", "Return", true},
    {"tab", "Tab", true},
    {"escape", "Escape", true},
    {"esc", "Escape", true},
    {"backspace", "BackSpace", true},
    {"delete", "Delete", true},
    {"del", "Delete", true},
    {"insert", "Insert", true},
    {"ins", "Insert", true},
    {"home", "Home", true},
    {"end", "End", true},
    {"pageup", "Prior", true},
    {"pgup", "Prior", true},
    {"pagedown", "Next", true},
    {"pgdn", "Next", true},
    {"arrowup", "Up", true},
    {"up", "Up", true},
    {"arrowdown", "Down", true},
    {"down", "Down", true},
    {"arrowleft", "Left", true},
    {"left", "Left", true},
    {"arrowright", "Right", true},
    {"right", "Right", true},
    {"capslock", "Caps_Lock", false},
    {"numlock", "Num_Lock", false},
    {"scrolllock", "Scroll_Lock", false},
    {"pause", "Pause", false},
    {"printscreen", "Print", false},
    {"print", "Print", false},
    {"contextmenu", "Menu", false},
    {"menu", "Menu", false},
    // The punctuation keys by name: "+" cannot be a key part of its own, and the
    // page and config.json may spell the others out. The X keysym names, plus
    // the names a web page gives those keys' positions.
    {"plus", "plus", true},
    {"minus", "minus", true},
    {"equal", "equal", true},
    {"comma", "comma", true},
    {"period", "period", true},
    {"slash", "slash", true},
    {"backslash", "backslash", true},
    {"semicolon", "semicolon", true},
    {"apostrophe", "apostrophe", true},
    {"quote", "apostrophe", true},
    {"grave", "grave", true},
    {"backquote", "grave", true},
    {"bracketleft", "bracketleft", true},
    {"bracketright", "bracketright", true},
    {"exclam", "exclam", true},
    {"quotedbl", "quotedbl", true},
    {"numbersign", "numbersign", true},
    {"dollar", "dollar", true},
    {"percent", "percent", true},
    {"ampersand", "ampersand", true},
    {"parenleft", "parenleft", true},
    {"parenright", "parenright", true},
    {"asterisk", "asterisk", true},
    {"colon", "colon", true},
    {"less", "less", true},
    {"greater", "greater", true},
    {"question", "question", true},
    {"at", "at", true},
    {"asciicircum", "asciicircum", true},
    {"underscore", "underscore", true},
    {"braceleft", "braceleft", true},
    {"bar", "bar", true},
    {"braceright", "braceright", true},
    {"asciitilde", "asciitilde", true},
    {"audiovolumeup", "XF86AudioRaiseVolume", false},
    {"audiovolumedown", "XF86AudioLowerVolume", false},
    {"audiovolumemute", "XF86AudioMute", false},
    {"mediaplaypause", "XF86AudioPlay", false},
    {"mediastop", "XF86AudioStop", false},
    {"mediatracknext", "XF86AudioNext", false},
    {"mediatrackprevious", "XF86AudioPrev", false},
    {"f1", "F1", false},
    {"f2", "F2", false},
    {"f3", "F3", false},
    {"f4", "F4", false},
    {"f5", "F5", false},
    {"f6", "F6", false},
    {"f7", "F7", false},
    {"f8", "F8", false},
    {"f9", "F9", false},
    {"f10", "F10", false},
    {"f11", "F11", false},
    {"f12", "F12", false},
    {"f13", "F13", false},
    {"f14", "F14", false},
    {"f15", "F15", false},
    {"f16", "F16", false},
    {"f17", "F17", false},
    {"f18", "F18", false},
    {"f19", "F19", false},
    {"f20", "F20", false},
    {"f21", "F21", false},
    {"f22", "F22", false},
    {"f23", "F23", false},
    {"f24", "F24", false},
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
        // An empty view means "no keysym", which the caller turns into a refusal.
        default: return {};
    }
}

// `key` is valid UTF-8 and lower case.
std::optional<std::string> single_character_keysym(std::string_view key) {
    // decode_next needs at least one byte to read.
    if (key.empty()) return std::nullopt;
    std::size_t pos = 0;
    char32_t cp = base::utf8::decode_next(key, pos);
    // One decoding step must use up the whole text: "ab" stops at 1 of 2 bytes and is refused, "é"
    // ends at 2 of 2 and goes on. A letter followed by a separate combining accent is two code
    // points, so it is refused too.
    if (pos != key.size()) return std::nullopt;  // more than one character
    if (cp < 0x80) {
        char c = static_cast<char>(cp);
        // Capitals need no case of their own because the key arrives lowered; passed in directly,
        // "A" would find no name below and be refused.
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return std::string(1, c);
        std::string_view name = punctuation_keysym(c);
        if (name.empty()) return std::nullopt;  // control characters and space
        return std::string(name);
    }
    // C1 controls and white space are no keys; every other character is named by its code point.
    if (cp < 0xA0 || base::unicode::is_white_space(cp)) return std::nullopt;
    // Four digits are the minimum, not a limit: "é" gives "U00E9", while code point 0x1F600 gives
    // "U1F600".
    return fmt::format("U{:04X}", static_cast<std::uint32_t>(cp));
}

// The pointer leads into the static table, so it stays valid and must not be freed; null means
// that the text is not a named key.
const NamedKey* find_named(std::string_view lowered) {
    for (const NamedKey& named : kNamedKeys) {
        if (named.name == lowered) return &named;
    }
    return nullptr;
}

}  // namespace

std::span<const NamedKey> named_keys() { return kNamedKeys; }

std::optional<std::string> keysym_name(std::string_view key) {
    // Checked before anything else because single_character_keysym decodes without testing the
    // bytes itself.
    if (!base::utf8::is_valid(key)) return std::nullopt;
    std::string lowered = base::unicode::to_lower(key);
    // Every name in the table has at least two characters, so the two lookups never compete for a
    // text. "PgUp" is lowered to "pgup" and gives "Prior" here; "\\" is not in the table and gets
    // its name from the step below.
    if (const NamedKey* named = find_named(lowered)) return std::string(named->keysym);
    return single_character_keysym(lowered);
}

Result<void> check_global_hotkey(const HotkeyCombo& combo) {
    // Asked before the vocabulary, which refuses an empty key as well, so that a text like
    // "Ctrl++" gets the hint about Plus rather than a message quoting an empty name.
    if (combo.key.empty()) {
        return std::unexpected(AppError::hotkey("no key after the last '+'; the + key is written Plus"));
    }
    if (!keysym_name(combo.key)) {
        return std::unexpected(AppError::hotkey(fmt::format("'{}' is not a key a global hotkey can use", combo.key)));
    }
    // Shift does not count, because a key still types, edits or moves with it held.
    bool has_modifier = std::ranges::any_of(combo.modifiers, [](HotkeyModifier m) { return m != HotkeyModifier::Shift; });
    // The key has already passed keysym_name, so null here can only mean a single character, never
    // an unknown word. This order has to stay: without the earlier check, "foo" with Ctrl would
    // pass.
    const NamedKey* named = find_named(base::unicode::to_lower(combo.key));
    bool needs_modifier = named == nullptr || named->needs_modifier;  // every single character types
    // "Shift+Home" fails, as Home carries the flag and Shift does not count; "Shift+F5" and a lone
    // "F5" pass because F5 has no flag, and "Alt+A" passes through its Alt.
    if (needs_modifier && !has_modifier) return std::unexpected(AppError::hotkey(std::string(kNeedsModifierMessage)));
    return {};
}

}  // namespace varnel::hotkeys

/*
 * Table-driven checks of parse_shortcut. Accepted texts are paired with the modifier mask, X11
 * keysym and canonical text they must give, and both accepting tests send their rows through
 * expect_parses. Refused texts sit in a table inside their own test, each with the exact error
 * message. No display is opened, since the keysyms are plain constants from the X11 headers.
 */
#include "platform/shortcut_keys.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

using namespace varnel::platform;

namespace {

// One text to parse and the three results it must give. Where `text` and `canonical` are equal,
// the row also shows that the canonical form parses back to itself.
struct KeyCase {
    const char* text;
    // The flags joined with OR, so order and repetition vanish: "shift+ctrl+ctrl+k" expects kCtrl
    // | kShift. A bare key such as "f1" has 0.
    unsigned modifiers;
    // Letters are expected as their lower-case keysym even with shift held: "ctrl+alt+shift+j"
    // gives XK_j. A Latin-1 letter is its own code (0xE9 for é), and one beyond Latin-1 is
    // 0x01000000 plus its code point, so ж (U+0436) becomes 0x01000436.
    std::uint32_t keysym;
    // Aliases, case and modifier order are evened out here: "cmd+alt+1" becomes "alt+super+1".
    const char* canonical;
};

// Every default hotkey of the catalogue (the four Ctrl+Shift ones start unset on
// Linux, but a user may still set them), in the canonical form the shell hands over.
const KeyCase kCatalogueDefaults[] = {
    {"ctrl+alt+6", kCtrl | kAlt, XK_6, "ctrl+alt+6"},
    {"ctrl+alt+a", kCtrl | kAlt, XK_a, "ctrl+alt+a"},
    {"ctrl+alt+b", kCtrl | kAlt, XK_b, "ctrl+alt+b"},
    {"ctrl+alt+c", kCtrl | kAlt, XK_c, "ctrl+alt+c"},
    {"ctrl+alt+h", kCtrl | kAlt, XK_h, "ctrl+alt+h"},
    {"ctrl+alt+j", kCtrl | kAlt, XK_j, "ctrl+alt+j"},
    {"ctrl+alt+m", kCtrl | kAlt, XK_m, "ctrl+alt+m"},
    {"ctrl+alt+o", kCtrl | kAlt, XK_o, "ctrl+alt+o"},
    {"ctrl+alt+q", kCtrl | kAlt, XK_q, "ctrl+alt+q"},
    {"ctrl+alt+s", kCtrl | kAlt, XK_s, "ctrl+alt+s"},
    {"ctrl+alt+shift+j", kCtrl | kAlt | kShift, XK_j, "ctrl+alt+shift+j"},
    {"ctrl+alt+t", kCtrl | kAlt, XK_t, "ctrl+alt+t"},
    {"ctrl+alt+v", kCtrl | kAlt, XK_v, "ctrl+alt+v"},
    {"ctrl+alt+w", kCtrl | kAlt, XK_w, "ctrl+alt+w"},
    {"ctrl+alt+y", kCtrl | kAlt, XK_y, "ctrl+alt+y"},
    {"ctrl+alt+\\", kCtrl | kAlt, XK_backslash, "ctrl+alt+\\"},
    {"ctrl+shift+6", kCtrl | kShift, XK_6, "ctrl+shift+6"},
    {"ctrl+shift+c", kCtrl | kShift, XK_c, "ctrl+shift+c"},
    {"ctrl+shift+p", kCtrl | kShift, XK_p, "ctrl+shift+p"},
    {"ctrl+shift+q", kCtrl | kShift, XK_q, "ctrl+shift+q"},
    {"ctrl+shift+v", kCtrl | kShift, XK_v, "ctrl+shift+v"},
    {"ctrl+shift+\\", kCtrl | kShift, XK_backslash, "ctrl+shift+\\"},
};

// Recorded keys in canonical form, other spellings, and case-insensitive names.
const KeyCase kOtherKeys[] = {
    {"ctrl+space", kCtrl, XK_space, "ctrl+space"},
    {"alt+enter", kAlt, XK_Return, "alt+enter"},
    {"ctrl+tab", kCtrl, XK_Tab, "ctrl+tab"},
    {"ctrl+escape", kCtrl, XK_Escape, "ctrl+escape"},
    {"ctrl+backspace", kCtrl, XK_BackSpace, "ctrl+backspace"},
    {"ctrl+delete", kCtrl, XK_Delete, "ctrl+delete"},
    {"ctrl+insert", kCtrl, XK_Insert, "ctrl+insert"},
    {"ctrl+home", kCtrl, XK_Home, "ctrl+home"},
    {"ctrl+end", kCtrl, XK_End, "ctrl+end"},
    {"ctrl+pageup", kCtrl, XK_Prior, "ctrl+pageup"},
    {"ctrl+pagedown", kCtrl, XK_Next, "ctrl+pagedown"},
    {"super+arrowup", kSuper, XK_Up, "super+arrowup"},
    {"ctrl+arrowleft", kCtrl, XK_Left, "ctrl+arrowleft"},
    {"f1", 0, XK_F1, "f1"},
    {"shift+f12", kShift, XK_F12, "shift+f12"},
    {"f24", 0, XK_F24, "f24"},
    {"ctrl+shift+^", kCtrl | kShift, XK_asciicircum, "ctrl+shift+^"},
    {"ctrl+,", kCtrl, XK_comma, "ctrl+,"},
    {"ctrl+plus", kCtrl, XK_plus, "ctrl+plus"},
    {"audiovolumeup", 0, XF86XK_AudioRaiseVolume, "audiovolumeup"},
    {"Ctrl+Alt+H", kCtrl | kAlt, XK_h, "ctrl+alt+h"},
    {"CONTROL+Shift+ArrowDown", kCtrl | kShift, XK_Down, "ctrl+shift+arrowdown"},
    {"meta+1", kSuper, XK_1, "super+1"},
    {"cmd+alt+1", kAlt | kSuper, XK_1, "alt+super+1"},
    {"shift+ctrl+ctrl+k", kCtrl | kShift, XK_k, "ctrl+shift+k"},
    {"ctrl+é", kCtrl, 0xE9, "ctrl+é"},
    {"ctrl+É", kCtrl, 0xE9, "ctrl+é"},  // the canonical form lower-cases fully
    // The hotkey texts' modifier aliases, and Unicode white space around parts.
    {"CmdOrCtrl+Option+k", kCtrl | kAlt, XK_k, "ctrl+alt+k"},
    {"win+\u00A0esc", kSuper, XK_Escape, "super+esc"},
    {"ctrl+ж", kCtrl, 0x01000436, "ctrl+ж"},
};

// The ASSERT returns from this helper only, so a text that fails to parse skips the field checks,
// which need a value, while the caller's loop goes on to the next row. Each message names the text
// because all rows fail on the same lines.
void expect_parses(const KeyCase& c) {
    auto parsed = parse_shortcut(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed->modifiers, c.modifiers) << c.text;
    EXPECT_EQ(parsed->keysym, c.keysym) << c.text;
    EXPECT_EQ(parsed->text, c.canonical) << c.text;
}

}  // namespace

TEST(ShortcutKeys, ParsesEveryCatalogueDefault) {
    for (const auto& c : kCatalogueDefaults) expect_parses(c);
}

TEST(ShortcutKeys, ParsesRecordedKeysAndOtherSpellings) {
    for (const auto& c : kOtherKeys) expect_parses(c);
}

// The last part must be a known key and the parts before it modifiers. That is why "ctrl+a+b"
// blames 'a' and "ctrl+shift" has no key. Splitting at '+' leaves an empty part in "ctrl++", so
// that key is spelled "plus".
TEST(ShortcutKeys, RefusesTextsWithoutOneKnownKey) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "empty shortcut"},
        {"   ", "empty shortcut"},
        {"ctrl+", "'ctrl+' has an empty part"},
        {"ctrl++", "'ctrl++' has an empty part"},
        {"ctrl+shift", "'ctrl+shift' has no key"},
        {"ctrl+foo", "unknown key 'foo'"},
        {"ctrl+f25", "unknown key 'f25'"},
        {"ctrl+f01", "unknown key 'f01'"},
        {"ctrl+keyk", "unknown key 'keyk'"},  // keyboard-code names are not hotkey keys
        {"ctrl+\u00DF", "unknown key '\u00DF'"},  // upper-cases to "SS"
        {"hyper+a", "'hyper' is not a modifier (ctrl, alt, shift, super)"},
        {"ctrl+a+b", "'a' is not a modifier (ctrl, alt, shift, super)"},
        {"ctrl+\x01", "unknown key '\x01'"},
        {"ctrl+\xff", "unknown key '\xff'"},
    };
    for (const auto& [text, message] : cases) {
        auto parsed = parse_shortcut(text);
        // Here the ASSERT ends the whole test, unlike the one in expect_parses: a text that
        // wrongly parses holds no error to read.
        ASSERT_FALSE(parsed.has_value()) << text;
        // The message is compared whole, so the refused part must be quoted unchanged, even a
        // control character or the lone byte \xff.
        EXPECT_EQ(parsed.error(), message) << text;
    }
}

#include "hotkeys/key_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "hotkeys/combo.h"
#include "transforms/catalogue.h"

using varnel::hotkeys::keysym_name;
using varnel::hotkeys::parse_hotkey;

namespace {

// The key of a hotkey text as the shortcut service sees it: parsed from the canonical form.
std::optional<std::string> keysym_of(const std::string& text) {
    auto combo = parse_hotkey(text);
    if (!combo) return std::nullopt;
    auto canonical = parse_hotkey(combo->to_canonical_string());
    if (!canonical) return std::nullopt;
    return keysym_name(varnel::base::unicode::to_lower(canonical->key));
}

}  // namespace

TEST(KeyNames, EveryCatalogueDefaultIsAKnownKey) {
    int defaults = 0;
    for (const auto& info : varnel::transforms::builtin_descriptors()) {
        if (!info.hotkey) continue;
        ++defaults;
        EXPECT_TRUE(keysym_of(*info.hotkey)) << info.id << ": " << *info.hotkey;
    }
    EXPECT_GT(defaults, 0);
}

TEST(KeyNames, KeysOfRecordedAndTypedTexts) {
    struct Case {
        std::string text;
        std::optional<std::string> keysym;
    };
    const std::vector<Case> cases = {
        // What the settings page records.
        {"Ctrl+Shift+K", "k"},
        {"Cmd+Alt+1", "1"},
        {"Ctrl+Space", "space"},
        {"Ctrl+Enter", "Return"},
        {"Alt+Escape", "Escape"},
        {"Ctrl+Tab", "Tab"},
        {"Ctrl+Backspace", "BackSpace"},
        {"Ctrl+Delete", "Delete"},
        {"Ctrl+ArrowUp", "Up"},
        {"Ctrl+ArrowRight", "Right"},
        {"Ctrl+PageDown", "Next"},
        {"Ctrl+Home", "Home"},
        {"F5", "F5"},
        {"Shift+F24", "F24"},
        {"Ctrl+PrintScreen", "Print"},
        {"Ctrl+ContextMenu", "Menu"},
        {"Ctrl+AudioVolumeUp", "XF86AudioRaiseVolume"},
        {"Ctrl+Shift+!", "exclam"},
        {"Ctrl+/", "slash"},
        {"Ctrl+Alt+\\", "backslash"},
        {"Ctrl+`", "grave"},
        {"Ctrl+[", "bracketleft"},
        {"Ctrl+\u00C9", "U00E9"},
        {"Ctrl+\u0416", "U0436"},
        // Short forms people type.
        {"ctrl+return", "Return"},
        {"ctrl+esc", "Escape"},
        {"ctrl+pgup", "Prior"},
        {"ctrl+up", "Up"},
        {"ctrl+plus", "plus"},
        // Punctuation by name.
        {"Ctrl+Alt+Minus", "minus"},
        {"Ctrl+Equal", "equal"},
        {"Ctrl+Comma", "comma"},
        {"Ctrl+Period", "period"},
        {"Ctrl+Quote", "apostrophe"},
        {"Ctrl+Backquote", "grave"},
        {"Ctrl+BracketRight", "bracketright"},
        // Not keys.
        {"Ctrl+Foo", std::nullopt},
        {"Ctrl+Dead", std::nullopt},
        {"Ctrl+Unidentified", std::nullopt},
        {"Ctrl+AltGraph", std::nullopt},
        {"Ctrl+F25", std::nullopt},
        {"Ctrl+", std::nullopt},
        {"Ctrl++", std::nullopt},
        {"ctrl+\u00DF", std::nullopt},  // upper-cases to "SS"
        {"ctrl+page up", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(keysym_of(c.text), c.keysym) << c.text;
}

TEST(KeyNames, SingleCharactersAndStrayInput) {
    EXPECT_EQ(keysym_name("A"), "a");  // compared as the canonical form writes it
    EXPECT_EQ(keysym_name("~"), "asciitilde");
    EXPECT_EQ(keysym_name("\U0001F600"), "U1F600");
    for (std::string bad : {std::string(""), std::string(" "), std::string("\t"), std::string("\x01"),
                            std::string("\x7F"), std::string("\xC2\x85"), std::string("\u3000"),
                            std::string("\xFF"), std::string("ab"), std::string("a\0", 2)}) {
        EXPECT_EQ(keysym_name(bad), std::nullopt) << bad;
    }
}

TEST(KeyNames, NamesAreLowerCaseAndUnique) {
    std::set<std::string_view> seen;
    for (const auto& key : varnel::hotkeys::named_keys()) {
        EXPECT_EQ(varnel::base::unicode::to_lower(key.name), key.name);
        EXPECT_TRUE(seen.insert(key.name).second) << key.name;
        EXPECT_FALSE(key.keysym.empty());
    }
}

// Which combos can be global hotkeys: a key that types, edits or moves needs Ctrl,
// Alt or Win; a key that types nothing may stand alone; a key the shortcut
// service cannot read is no hotkey at all.
TEST(KeyNames, GlobalHotkeyNeedsAModifierForTypingKeys) {
    constexpr std::string_view kNeeds = "a global hotkey needs Ctrl, Alt or Win";
    const std::pair<std::string, std::string_view> cases[] = {
        // Refused: alone or with Shift only.
        {"K", kNeeds}, {"Shift+K", kNeeds}, {"7", kNeeds}, {"Shift+!", kNeeds}, {"/", kNeeds},
        {"Space", kNeeds}, {"Enter", kNeeds}, {"Tab", kNeeds}, {"Escape", kNeeds}, {"Esc", kNeeds},
        {"Backspace", kNeeds}, {"Delete", kNeeds}, {"Insert", kNeeds}, {"ArrowLeft", kNeeds},
        {"Shift+Home", kNeeds}, {"End", kNeeds}, {"PageUp", kNeeds}, {"Shift+PageDown", kNeeds},
        {"Minus", kNeeds}, {"Shift+Plus", kNeeds}, {"\u00E9", kNeeds},
        // Allowed: a real modifier, or a key that types nothing.
        {"Ctrl+K", ""}, {"Alt+Escape", ""}, {"Win+Space", ""}, {"Ctrl+Shift+Plus", ""}, {"Alt+Shift+7", ""},
        {"F1", ""}, {"Shift+F24", ""}, {"PrintScreen", ""}, {"Pause", ""}, {"Shift+AudioVolumeUp", ""},
        {"MediaPlayPause", ""}, {"ScrollLock", ""},
    };
    for (const auto& [text, error] : cases) {
        auto combo = parse_hotkey(text);
        ASSERT_TRUE(combo) << text;
        auto checked = varnel::hotkeys::check_global_hotkey(*combo);
        EXPECT_EQ(checked ? std::string_view() : std::string_view(checked.error().text()), error) << text;
    }
    // Keys the service cannot read come back with their own reason.
    for (std::string text : {"Ctrl+Foo", "Ctrl+Dead", "Ctrl+", "Alt+F25"}) {
        auto checked = varnel::hotkeys::check_global_hotkey(*parse_hotkey(text));
        ASSERT_FALSE(checked) << text;
        EXPECT_NE(checked.error().text(), kNeeds) << text;
    }
}

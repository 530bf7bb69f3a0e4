#include "hotkeys/combo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using varnel::hotkeys::HotkeyCombo;
using varnel::hotkeys::HotkeyModifier;
using varnel::hotkeys::parse_hotkey;

TEST(ParseHotkey, TextFormsOfParsedTexts) {
    struct Case {
        std::string text;
        std::string display;
        std::string shortcut;
        std::string canonical;
    };
    const std::vector<Case> cases = {
        {"ctrl+shift+v", "Ctrl+Shift+V", "Ctrl+Shift+V", "ctrl+shift+v"},
        // Sorted, repeats dropped, aliases in any letter case, white space around parts.
        {"Shift + CONTROL + ctrl + k", "Ctrl+Shift+K", "Ctrl+Shift+K", "ctrl+shift+k"},
        {"CmdOrCtrl+Alt+Space", "Ctrl+Alt+SPACE", "Ctrl+Alt+SPACE", "ctrl+alt+space"},
        {"Super+Option+1", "Alt+Meta+1", "Alt+Win+1", "alt+super+1"},
        {"Win+F12", "Meta+F12", "Win+F12", "super+f12"},
        {"meta+windows+command+cmd+super+win+x", "Meta+X", "Win+X", "super+x"},
        {"commandorcontrol+opt+a", "Ctrl+Alt+A", "Ctrl+Alt+A", "ctrl+alt+a"},
        {"Meta+Shift+Alt+Ctrl+z", "Ctrl+Alt+Shift+Meta+Z", "Ctrl+Alt+Shift+Win+Z", "ctrl+alt+shift+super+z"},
        {"Ctrl+Alt+\\", "Ctrl+Alt+\\", "Ctrl+Alt+\\", "ctrl+alt+\\"},
        {"f5", "F5", "F5", "f5"},
        // No alias: "ctl" and "A" are keys, and a later key replaces an earlier one.
        {"Ctrl+ctl", "Ctrl+CTL", "Ctrl+CTL", "ctrl+ctl"},
        {"A+B", "B", "B", "b"},
        // Empty parts are keys too.
        {"Ctrl+", "Ctrl+", "Ctrl+", "ctrl+"},
        {"Ctrl++", "Ctrl+", "Ctrl+", "ctrl+"},
        {"   ", "", "", ""},
        {"+", "", "", ""},
        // Only the ends of a part are trimmed, of Unicode white space.
        {"\u00A0ctrl\u3000+\tPage Up ", "Ctrl+PAGE UP", "Ctrl+PAGE UP", "ctrl+page up"},
        // Full Unicode case mapping.
        {"ctrl+\u00DF", "Ctrl+SS", "Ctrl+SS", "ctrl+ss"},
        {"alt+\u00E4", "Alt+\u00C4", "Alt+\u00C4", "alt+\u00E4"},
        // A stray byte cannot make an invalid text.
        {"ctrl+\xFF", "Ctrl+\uFFFD", "Ctrl+\uFFFD", "ctrl+\uFFFD"},
    };
    for (const auto& c : cases) {
        auto combo = parse_hotkey(c.text);
        ASSERT_TRUE(combo) << c.text << ": " << combo.error().display();
        EXPECT_EQ(combo->to_display_string(), c.display) << c.text;
        EXPECT_EQ(combo->to_shortcut_string(), c.shortcut) << c.text;
        EXPECT_EQ(combo->to_canonical_string(), c.canonical) << c.text;
        // Each form reads back as the same combo, so the shortcut service can parse
        // the canonical text and the settings page can send the display text back.
        for (const auto& form : {c.display, c.shortcut, c.canonical}) {
            if (form.empty()) continue;
            auto again = parse_hotkey(form);
            ASSERT_TRUE(again) << form;
            EXPECT_EQ(*again, *combo) << c.text << " via " << form;
        }
    }
}

TEST(ParseHotkey, EveryAliasNamesItsModifier) {
    const std::vector<std::pair<std::string, HotkeyModifier>> aliases = {
        {"ctrl", HotkeyModifier::Ctrl},   {"control", HotkeyModifier::Ctrl}, {"cmdorctrl", HotkeyModifier::Ctrl},
        {"commandorcontrol", HotkeyModifier::Ctrl},                          {"alt", HotkeyModifier::Alt},
        {"opt", HotkeyModifier::Alt},     {"option", HotkeyModifier::Alt},   {"shift", HotkeyModifier::Shift},
        {"cmd", HotkeyModifier::Meta},    {"win", HotkeyModifier::Meta},     {"meta", HotkeyModifier::Meta},
        {"super", HotkeyModifier::Meta},  {"command", HotkeyModifier::Meta}, {"windows", HotkeyModifier::Meta},
    };
    for (const auto& [alias, modifier] : aliases) {
        for (const std::string& spelling : {alias, std::string(1, static_cast<char>(alias[0] - 'a' + 'A')) + alias.substr(1)}) {
            auto combo = parse_hotkey(spelling + "+k");
            ASSERT_TRUE(combo) << spelling;
            EXPECT_EQ(combo->modifiers, std::vector<HotkeyModifier>{modifier}) << spelling;
            EXPECT_EQ(combo->key, "K") << spelling;
        }
    }
}

TEST(ParseHotkey, RefusesTextsWithoutAKey) {
    struct Case {
        std::string text;
        std::string display;
    };
    const std::vector<Case> cases = {
        {"", "Hotkey error: Empty hotkey string"},
        {"Ctrl+Shift", "Hotkey error: No key specified"},
        {"shift", "Hotkey error: No key specified"},
        {" Alt + Option ", "Hotkey error: No key specified"},
    };
    for (const auto& c : cases) {
        auto combo = parse_hotkey(c.text);
        ASSERT_FALSE(combo) << c.text;
        EXPECT_EQ(combo.error().kind(), varnel::AppError::Kind::Hotkey);
        EXPECT_EQ(combo.error().display(), c.display) << c.text;
    }
}

TEST(HotkeyCombo, NormalizeSortsDropsRepeatsAndUpperCases) {
    HotkeyCombo raw{{HotkeyModifier::Meta, HotkeyModifier::Ctrl, HotkeyModifier::Meta, HotkeyModifier::Alt}, "f5"};
    HotkeyCombo normal = HotkeyCombo::normalize(raw);
    EXPECT_EQ(normal.modifiers,
              (std::vector<HotkeyModifier>{HotkeyModifier::Ctrl, HotkeyModifier::Alt, HotkeyModifier::Meta}));
    EXPECT_EQ(normal.key, "F5");
    EXPECT_EQ(HotkeyCombo::normalize(normal), normal);
    // A combo without modifiers is its key alone in every form.
    HotkeyCombo bare{{}, "ESCAPE"};
    EXPECT_EQ(bare.to_display_string(), "ESCAPE");
    EXPECT_EQ(bare.to_canonical_string(), "escape");
}

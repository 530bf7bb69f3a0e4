#include "hotkeys/macos_risk.h"

#include <gtest/gtest.h>

using namespace varnel::hotkeys;

// The warning and the alternative for texts as the page sends them.
TEST(MacosRisk, RiskAndSuggestionByCombination) {
    struct Case {
        const char* text;
        bool risky;
        std::optional<std::string> suggestion;
    };
    const Case cases[] = {
        {"F1", true, "Ctrl+Shift+A"},
        {"F4", true, "Ctrl+Shift+D"},
        {"F12", true, "Ctrl+Shift+L"},  // its forms contain "f1"
        {"F24", true, "Ctrl+Shift+X"},
        {"Ctrl+F12", true, std::nullopt},
        {"Shift+F3", true, std::nullopt},
        {"F5", false, "Ctrl+Shift+E"},  // offered only for risky ones
        {"F50", false, std::nullopt},
        {"Ctrl+Shift+M", false, std::nullopt},
        {"Alt+Win+5", true, "Shift+Win+5"},
        {"cmd+alt+1", true, "Shift+Win+1"},
        {"Ctrl+Alt+Win+5", true, "Ctrl+Shift+Win+5"},
        {"Alt+Shift+Win+5", true, std::nullopt},
        {"Alt+Win+55", false, "Shift+Win+55"},  // a key of two digits is no risk
        {"Ctrl+Alt+5", false, std::nullopt},
        {"Win+5", false, std::nullopt},
    };
    for (const auto& c : cases) {
        auto combo = parse_hotkey(c.text);
        ASSERT_TRUE(combo) << c.text;
        EXPECT_EQ(is_macos_risky_hotkey(*combo), c.risky) << c.text;
        EXPECT_EQ(suggest_alternative_hotkey(*combo), c.suggestion) << c.text;
    }
}

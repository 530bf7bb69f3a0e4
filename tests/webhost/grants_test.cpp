// The settings window's grants for the desktop services' commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "shell/grants.h"

namespace varnel::shell {
namespace {

// Checks the list of granted plugin commands and the exact-match test built on it. The first test
// reads the whole list, checks its order and uniqueness, and tallies names by service. The second
// puts single names through is_granted, and the third fixes the wording of a refusal. Nothing is
// shared between the tests.
TEST(Grants, TableHoldsTheCapabilitysCommandsPerService) {
    auto table = granted_commands();
    EXPECT_EQ(table.size(), 115u);
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end()));
    // Comparing neighbours finds every duplicate only because the list is sorted, as checked just
    // before.
    EXPECT_EQ(std::adjacent_find(table.begin(), table.end()), table.end());
    std::map<std::string, int> per_service;
    for (auto name : table) {
        ASSERT_TRUE(name.starts_with("plugin:")) << name;
        auto bar = name.find('|');
        ASSERT_NE(bar, std::string_view::npos) << name;
        // The service lies between the 7 characters of "plugin:" and the bar: in
        // "plugin:app|version" the bar is at 10, so substr(7, 3) gives "app".
        ++per_service[std::string(name.substr(7, bar - 7))];
    }
    // These counts add up to the 115 above, so a newly granted command means changing both.
    const std::map<std::string, int> expected = {
        {"app", 7},   {"autostart", 3}, {"clipboard-manager", 2}, {"event", 4},   {"global-shortcut", 5},
        {"image", 5}, {"menu", 22},     {"notification", 16},     {"path", 8},    {"resources", 1},
        {"shell", 1}, {"tray", 11},     {"webview", 4},           {"window", 26},
    };
    EXPECT_EQ(per_service, expected);
}

TEST(Grants, OnlyExactNamesOfTheTablePass) {
    // The refused names include near misses: wrong case, a trailing space, no prefix, no command
    // after the bar.
    const std::pair<std::string_view, bool> cases[] = {
        {"plugin:autostart|is_enabled", true},
        {"plugin:autostart|enable", true},
        {"plugin:autostart|disable", true},
        {"plugin:clipboard-manager|read_text", true},
        {"plugin:clipboard-manager|write_text", true},
        {"plugin:window|is_visible", true},
        {"plugin:shell|open", true},
        {"plugin:notification|notify", true},
        {"plugin:clipboard-manager|read_image", false},
        {"plugin:window|hide", false},
        {"plugin:window|set_size", false},
        {"plugin:window|show", false},
        {"plugin:deep-link|get_current", false},
        {"plugin:window-state|save_window_state", false},
        {"plugin:window-state|restore_state", false},
        {"plugin:Autostart|enable", false},
        {"plugin:autostart|enable ", false},
        {"plugin:autostart", false},
        {"autostart|enable", false},
        {"plugin:autostart|", false},
        {"", false},
    };
    for (const auto& [name, granted] : cases) EXPECT_EQ(is_granted(name), granted) << name;
}

TEST(Grants, RefusalNamesTheFullCommand) {
    EXPECT_EQ(not_allowed_text("plugin:clipboard-manager|read_image"),
              "Command plugin:clipboard-manager|read_image not allowed by ACL");
}

}  // namespace
}  // namespace varnel::shell

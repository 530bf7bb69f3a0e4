/*
 * Checks which folder config_dir() picks: an absolute XDG_CONFIG_HOME first, then .config under
 * HOME, then .config under the account's home folder. The tests change environment variables that
 * the whole process shares.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "common/temp_config.h"
#include "config/paths.h"

using varnel::config::config_dir;

TEST(ConfigDir, FollowsXdgConfigHomeAndCreatesNothing) {
    varnel::testing::TempConfigHome home;
    EXPECT_EQ(config_dir().value(), home.root() / "Varnel");
    EXPECT_FALSE(std::filesystem::exists(home.config_dir()));
}

TEST(ConfigDir, FallsBackToHomeConfig) {
    varnel::testing::TempConfigHome restore_xdg;
    // Copied into a string before the first setenv, because a pointer from getenv may not outlive
    // a change to the variable.
    std::string home_before = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("XDG_CONFIG_HOME", "relative/path", 1);  // not absolute: ignored
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(config_dir().value(), "/home/someone/.config/Varnel");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(config_dir().value(), "/home/someone/.config/Varnel");
    // Without HOME, the account database names the home folder.
    unsetenv("HOME");
    passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(config_dir().value(), std::filesystem::path(entry->pw_dir) / ".config" / "Varnel");
    if (!home_before.empty()) setenv("HOME", home_before.c_str(), 1);
}

// Files the services write for the desktop: the autostart entry, the deep-link
// handler's entry and the user's mimeapps.list, and the folders they go in.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "common/files.h"
#include "common/run_tool.h"
#include "desktop_test_support.h"
#include "platform/desktop_entry.h"
#include "platform/xdg_autostart.h"
#include "platform/xdg_deep_link_registration.h"
#include "platform/xdg_paths.h"

using namespace varnel::platform;
using namespace varnel::testing;
namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(DesktopEntry, ExecArgumentKeepsEveryCharacterOfThePath) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/varnel", R"("/usr/bin/varnel")"},
        {"/opt/My Apps/varnel", R"("/opt/My Apps/varnel")"},
        {R"(/a"b)", R"("/a\\"b")"},
        {"/a$HOME`x`", R"("/a\\$HOME\\`x\\`")"},
        {R"(/a\b)", R"("/a\\\\b")"},
        {"/100%/varnel", R"("/100%%/varnel")"},
    };
    for (const auto& [path, expected] : cases) {
        auto quoted = desktop_exec_argument(path);
        ASSERT_TRUE(quoted) << path;
        EXPECT_EQ(*quoted, expected) << path;
    }
    EXPECT_FALSE(desktop_exec_argument("/a\nExec=/bin/evil"));
}

TEST(DesktopEntry, DefaultApplicationIsSetAndEverythingElseKept) {
    const char* entry = "x-scheme-handler/varnel=varnel-url-handler.desktop;";
    const std::pair<std::string, std::string> cases[] = {
        {"", std::string("[Default Applications]\n") + entry + "\n"},
        {"[Added Associations]\ntext/plain=editor.desktop;\n",
         std::string("[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n") + entry + "\n"},
        {"[Default Applications]\ntext/html=browser.desktop;\n\n[Added Associations]\na/b=c.desktop;\n",
         std::string("[Default Applications]\ntext/html=browser.desktop;\n") + entry +
             "\n\n[Added Associations]\na/b=c.desktop;\n"},
        {"[Default Applications]\nx-scheme-handler/varnel=old.desktop;\ntext/html=browser.desktop;\n",
         std::string("[Default Applications]\n") + entry + "\ntext/html=browser.desktop;\n"},
        // The same key under another group is not the default and stays.
        {"[Added Associations]\nx-scheme-handler/varnel=other.desktop;\n",
         std::string("[Added Associations]\nx-scheme-handler/varnel=other.desktop;\n\n[Default Applications]\n") +
             entry + "\n"},
    };
    for (const auto& [before, after] : cases) {
        EXPECT_EQ(with_default_application(before, "x-scheme-handler/varnel", "varnel-url-handler.desktop"), after)
            << before;
    }
}

TEST(XdgAutostart, EntryStartsTheProgramWithoutArgumentsUntilDisabled) {
    TempDir home;
    XdgAutostart autostart(home.path(), "/opt/My Apps/varnel");
    fs::path entry = home.path() / "autostart" / "varnel.desktop";
    EXPECT_EQ(autostart.entry_path(), entry);
    EXPECT_EQ(autostart.is_enabled(), false);

    ASSERT_TRUE(autostart.enable());
    EXPECT_EQ(autostart.is_enabled(), true);
    std::string text = read_file(entry);
    EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\n")) << text;
    EXPECT_NE(text.find("\nExec=\"/opt/My Apps/varnel\"\n"), std::string::npos) << text;

    ASSERT_TRUE(autostart.enable());  // enabling twice is harmless
    ASSERT_TRUE(autostart.disable());
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(autostart.is_enabled(), false);
    EXPECT_TRUE(autostart.disable());
}

TEST(XdgAutostart, EntrySwitchedOffByTheDesktopIsNotEnabled) {
    const std::pair<std::string_view, bool> cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=varnel\n", true},
        {"[Desktop Entry]\nExec=varnel\nHidden=true\n", false},
        {"[Desktop Entry]\r\nHidden = true\r\n", false},
        {"[Desktop Entry]\nHidden=false\n", true},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
        {"[Desktop Action quiet]\nHidden=true\n[Desktop Entry]\nExec=varnel\n", true},  // another group
        {"", true},
    };
    for (const auto& [entry, active] : cases) EXPECT_EQ(autostart_entry_active(entry), active) << entry;

    TempDir home;
    XdgAutostart autostart(home.path(), "/usr/bin/varnel");
    ASSERT_TRUE(autostart.enable());
    std::ofstream(autostart.entry_path(), std::ios::app) << "Hidden=true\n";
    EXPECT_EQ(autostart.is_enabled(), false);
    ASSERT_TRUE(autostart.enable());  // enabling writes a fresh entry
    EXPECT_EQ(autostart.is_enabled(), true);
}

TEST(XdgAutostart, CurrentUserEntryLiesUnderXdgConfigHome) {
    TempDir config;
    ScopedEnv env("XDG_CONFIG_HOME", config.path().c_str());
    auto autostart = XdgAutostart::for_current_user();
    ASSERT_TRUE(autostart) << autostart.error();
    ASSERT_TRUE(autostart->enable());
    std::string text = read_file(config.path() / "autostart" / "varnel.desktop");
    EXPECT_NE(text.find("\nExec=\"" + self_path() + "\"\n"), std::string::npos) << text;
}

TEST(XdgDeepLinkRegistration, WritesTheHandlerEntryAndTheUserDefaultOnly) {
    TempDir data, config;
    write_file(config.path() / "mimeapps.list", "[Default Applications]\ntext/html=browser.desktop;\n");
    auto where = register_deep_link_handler("/usr/bin/varnel", data.path(), config.path());
    ASSERT_TRUE(where) << where.error();
    EXPECT_EQ(where->desktop_entry, data.path() / "applications" / "varnel-url-handler.desktop");
    EXPECT_EQ(where->mimeapps, config.path() / "mimeapps.list");

    std::string entry = read_file(where->desktop_entry);
    EXPECT_NE(entry.find("\nExec=\"/usr/bin/varnel\" %u\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/varnel;\n"), std::string::npos) << entry;
    EXPECT_EQ(read_file(where->mimeapps),
              "[Default Applications]\ntext/html=browser.desktop;\n"
              "x-scheme-handler/varnel=varnel-url-handler.desktop;\n");

    // Registering again (every start does) changes nothing.
    ASSERT_TRUE(register_deep_link_handler("/usr/bin/varnel", data.path(), config.path()));
    EXPECT_EQ(read_file(where->mimeapps),
              "[Default Applications]\ntext/html=browser.desktop;\n"
              "x-scheme-handler/varnel=varnel-url-handler.desktop;\n");
}

TEST(XdgPaths, ConfigAndDataHomesFollowTheXdgRules) {
    TempDir home;
    ScopedEnv home_env("HOME", home.path().c_str());
    {
        ScopedEnv config("XDG_CONFIG_HOME", "/elsewhere/config");
        ScopedEnv data("XDG_DATA_HOME", "/elsewhere/data");
        EXPECT_EQ(config_home(), fs::path("/elsewhere/config"));
        EXPECT_EQ(varnel_config_dir(), fs::path("/elsewhere/config/Varnel"));
        EXPECT_EQ(data_home(), fs::path("/elsewhere/data"));
    }
    for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        ScopedEnv config("XDG_CONFIG_HOME", ignored);
        ScopedEnv data("XDG_DATA_HOME", ignored);
        EXPECT_EQ(config_home(), home.path() / ".config");
        EXPECT_EQ(data_home(), home.path() / ".local/share");
    }
    ScopedEnv no_config("XDG_CONFIG_HOME", nullptr);
    ScopedEnv no_home("HOME", nullptr);
    EXPECT_FALSE(config_home());
}

TEST(XdgPaths, PrivateRuntimeFolderIsOnlyForThisUser) {
    TempDir runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().c_str());
    auto dir = private_runtime_dir();
    ASSERT_TRUE(dir) << dir.error();
    EXPECT_EQ(*dir, runtime.path() / "varnel");
    struct stat info {};
    ASSERT_EQ(::stat(dir->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    ::chmod(dir->c_str(), 0755);
    auto open_folder = private_runtime_dir();
    ASSERT_FALSE(open_folder);
    EXPECT_NE(open_folder.error().find("is open to other users"), std::string::npos);

    fs::remove(*dir);
    fs::create_directory_symlink(runtime.path(), *dir);
    auto link = private_runtime_dir();
    ASSERT_FALSE(link);
    EXPECT_NE(link.error().find("is not a folder"), std::string::npos);
}

// The desktop's own lookup (GIO, which xdg-open uses) must accept the entry,
// including the quoting of an awkward program path, and name it the default.
TEST(XdgDeepLinkRegistration, TheDesktopFindsTheHandler) {
    TempDir data, config, programs;
    fs::path program = programs.path() / "My Apps" / "var\"nel$x";
    fs::create_directories(program.parent_path());
    fs::copy_file("/bin/true", program);
    ASSERT_TRUE(register_deep_link_handler(program, data.path(), config.path()));

    ScopedEnv data_env("XDG_DATA_HOME", data.path().c_str());
    ScopedEnv config_env("XDG_CONFIG_HOME", config.path().c_str());
    ScopedEnv system_dirs("XDG_DATA_DIRS", "/nonexistent");
    auto gio = run_program({"/usr/bin/gio", "mime", "x-scheme-handler/varnel"}, "");
    EXPECT_EQ(gio.status, 0) << gio.err;
    EXPECT_NE(gio.out.find("Default application for “x-scheme-handler/varnel”: varnel-url-handler.desktop"),
              std::string::npos)
        << gio.out;
}

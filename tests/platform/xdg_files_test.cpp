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

// Creates the missing parent folders first, because an ofstream opens files but makes no folders.
// Text already in the file is replaced, and binary mode writes the bytes as given.
void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

// The expected strings carry two layers of escaping. Inside a quoted Exec argument a backslash
// goes before a double quote, a backtick, a dollar sign and a backslash; the entry file's own
// string rules then double each backslash. So the one backslash in /a\b turns into two and then
// four, and a double quote ends up behind two backslashes. A percent sign starts a field code in
// Exec and is doubled, but it does not call for quotes by itself: /100%/varnel becomes
// /100%%/varnel, still bare.
TEST(DesktopEntry, ExecArgumentKeepsEveryCharacterOfThePath) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/varnel", "/usr/bin/varnel"},
        {"/home/u/.local/bin/var-nel_2.0+x=y", "/home/u/.local/bin/var-nel_2.0+x=y"},
        {"/opt/it's", R"("/opt/it's")"},
        {"~/bin/varnel", R"("~/bin/varnel")"},
        {"/opt/My Apps/varnel", R"("/opt/My Apps/varnel")"},
        {R"(/a"b)", R"("/a\\"b")"},
        {"/a$HOME`x`", R"("/a\\$HOME\\`x\\`")"},
        {R"(/a\b)", R"("/a\\\\b")"},
        {"/100%/varnel", "/100%%/varnel"},
        {"/100% sure", R"("/100%% sure")"},
    };
    for (const auto& [path, expected] : cases) {
        auto quoted = desktop_exec_argument(path);
        ASSERT_TRUE(quoted) << path;
        EXPECT_EQ(*quoted, expected) << path;
    }
    // A line break would end the Exec line and let the rest of the path pass as a key of its own,
    // so such a path gets no result at all.
    EXPECT_FALSE(desktop_exec_argument("/a\nExec=/bin/evil"));
}

TEST(DesktopEntry, DefaultApplicationIsSetAndEverythingElseKept) {
    const char* entry = "x-scheme-handler/varnel=varnel-url-handler.desktop;";
    // Each pair is the file before and after. An empty file gets the group without a leading blank
    // line, while other text is parted from a new group by one. An existing group takes the new
    // key after its last entry, ahead of the blank line that ends the group. A key that is already
    // there is replaced where it stands, so the order of the user's other lines does not change.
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

// The entry file is the whole state: enable() writes it, disable() removes it, and is_enabled()
// goes by the file, so the steps below build on each other and their order matters.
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
    // The line breaks at both ends of the searched text pin down the whole line: Exec has to start
    // a line, and nothing may follow the closing quote, so an added argument would fail here.
    EXPECT_NE(text.find("\nExec=\"/opt/My Apps/varnel\"\n"), std::string::npos) << text;

    ASSERT_TRUE(autostart.enable());  // enabling twice is harmless
    ASSERT_TRUE(autostart.disable());
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(autostart.is_enabled(), false);
    // There is no file left to remove at this point, and that counts as success: the wanted state
    // is already reached.
    EXPECT_TRUE(autostart.disable());
}

TEST(XdgAutostart, EntrySwitchedOffByTheDesktopIsNotEnabled) {
    // An entry is active unless its [Desktop Entry] group says Hidden=true or
    // X-GNOME-Autostart-enabled=false. Carriage returns at line ends and blanks around the equals
    // sign are tolerated, the same key in another group has no effect, and a text without the
    // keys, even an empty one, counts as active.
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
    // Appending works because the line lands in the [Desktop Entry] group that enable() wrote. The
    // file still exists afterwards, so the check that follows shows that is_enabled() reads the
    // content and does not stop at the file's presence.
    std::ofstream(autostart.entry_path(), std::ios::app) << "Hidden=true\n";
    EXPECT_EQ(autostart.is_enabled(), false);
    ASSERT_TRUE(autostart.enable());  // enabling writes a fresh entry
    EXPECT_EQ(autostart.is_enabled(), true);
}

TEST(XdgAutostart, CurrentUserEntryLiesUnderXdgConfigHome) {
    TempDir config;
    // Declared after the folder it points to, so it is destroyed first and the variable does not
    // outlast the folder.
    ScopedEnv env("XDG_CONFIG_HOME", config.path().c_str());
    auto autostart = XdgAutostart::for_current_user();
    ASSERT_TRUE(autostart) << autostart.error();
    ASSERT_TRUE(autostart->enable());
    std::string text = read_file(config.path() / "autostart" / "varnel.desktop");
    // The path is expected without quotes, so this holds while the test program lies in a folder
    // whose name needs no quoting or escaping.
    EXPECT_NE(text.find("\nExec=" + self_path() + "\n"), std::string::npos) << text;
}

TEST(XdgDeepLinkRegistration, WritesTheHandlerEntryAndTheUserDefaultOnly) {
    TempDir data, config;
    // The file starts with a default for another type, so the comparison below can tell an edit
    // from a rewrite that loses the user's choices.
    write_file(config.path() / "mimeapps.list", "[Default Applications]\ntext/html=browser.desktop;\n");
    auto where = register_deep_link_handler("/usr/bin/varnel", data.path(), config.path());
    ASSERT_TRUE(where) << where.error();
    EXPECT_EQ(where->desktop_entry, data.path() / "applications" / "varnel-url-handler.desktop");
    EXPECT_EQ(where->mimeapps, config.path() / "mimeapps.list");

    std::string entry = read_file(where->desktop_entry);
    // The desktop puts the link in place of %u. It has to remain a bare field code after the
    // program, not doubled as a percent sign in the path would be.
    EXPECT_NE(entry.find("\nExec=/usr/bin/varnel %u\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/varnel;\n"), std::string::npos) << entry;
    EXPECT_EQ(read_file(where->mimeapps),
              "[Default Applications]\ntext/html=browser.desktop;\n"
              "x-scheme-handler/varnel=varnel-url-handler.desktop;\n");

    // Registering again (every start does) changes nothing.
    ASSERT_TRUE(register_deep_link_handler("/usr/bin/varnel", data.path(), config.path()));
    // Comparing the whole file also catches a second copy of the key, which a write that merely
    // appends would add at each start.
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
    // Unset, empty and relative values are all passed over in favour of the folders below HOME.
    // The cast is needed because a braced list must have a single element type, and a plain
    // nullptr next to string literals has another.
    for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        ScopedEnv config("XDG_CONFIG_HOME", ignored);
        ScopedEnv data("XDG_DATA_HOME", ignored);
        EXPECT_EQ(config_home(), home.path() / ".config");
        EXPECT_EQ(data_home(), home.path() / ".local/share");
    }
    // With both variables gone there is no folder to derive a path from, so the call has to report
    // failure and not make up a relative path.
    ScopedEnv no_config("XDG_CONFIG_HOME", nullptr);
    ScopedEnv no_home("HOME", nullptr);
    EXPECT_FALSE(config_home());
}

TEST(XdgPaths, PrivateFoldersAreOnlyForThisUser) {
    TempDir base;
    fs::path dir = base.path() / "varnel";
    ASSERT_TRUE(ensure_private_dir(dir));
    struct stat info {};
    ASSERT_EQ(::stat(dir.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds; what remains must be full access
    // for the owner and none for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(ensure_private_dir(dir));  // already there

    ::chmod(dir.c_str(), 0755);
    // Mode 0755 lets others list and enter the folder. A folder found in this state is reported as
    // an error and not accepted, although it exists and belongs to the user.
    auto open_folder = ensure_private_dir(dir);
    ASSERT_FALSE(open_folder);
    EXPECT_NE(open_folder.error().find("is open to other users"), std::string::npos);

    // fs::remove takes away a folder only when it is empty, as this one is; the name has to be
    // free before the symbolic link can be made.
    fs::remove(dir);
    fs::create_directory_symlink(base.path(), dir);
    // The link leads to a real folder, so a check that followed links would find one here. The
    // expected message shows that the link itself is what gets judged.
    auto link = ensure_private_dir(dir);
    ASSERT_FALSE(link);
    EXPECT_NE(link.error().find("is not a folder"), std::string::npos);
}

// Every start finds the same folder, whether its environment names a runtime
// folder or not; each X display has its own instance within it.
TEST(XdgPaths, InstanceFolderDependsOnTheDisplayOnly) {
    TempDir runtime;
    // The lambda is called on the spot so that the unset variable lasts for this one call. Its
    // result is kept and compared with the folder found once the variable names a runtime folder.
    auto without = [] {
        ScopedEnv env("XDG_RUNTIME_DIR", nullptr);
        return instance_runtime_dir();
    }();
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().c_str());
    auto with = instance_runtime_dir();
    ASSERT_TRUE(with) << with.error();
    ASSERT_TRUE(without) << without.error();
    EXPECT_EQ(*with, *without);
    EXPECT_EQ(with->parent_path(), *private_runtime_dir());
    // The expected name is worked out from the DISPLAY of the test run, so the test is not tied to
    // one display number. The fixed examples for the naming itself follow below.
    EXPECT_EQ(with->filename(), display_folder_name(std::getenv("DISPLAY")));
    struct stat info {};
    ASSERT_EQ(::stat(with->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The screen number after the dot is dropped, so :0 and :0.1 share a folder, and the host
    // "unix" counts as local. Other hosts become part of the name, with brackets, colons and
    // slashes turned into underscores: [::1]:2 splits at its last colon into host [::1] and
    // display 2, giving display-___1_-2. Without its slash, ../x stays a single folder name and
    // cannot lead out of the parent.
    const std::pair<const char*, const char*> names[] = {
        {":0", "display-0"}, {":0.1", "display-0"}, {"unix:3", "display-3"},
        {"host:10.0", "display-host-10"}, {"[::1]:2", "display-___1_-2"}, {"../x:1", "display-.._x-1"},
    };
    for (const auto& [display, name] : names) EXPECT_EQ(display_folder_name(display), name) << display;
}

// The desktop's own lookup (GIO, which xdg-open uses) must accept the entry,
// including the quoting of an awkward program path, and name it the default.
TEST(XdgDeepLinkRegistration, TheDesktopFindsTheHandler) {
    TempDir data, config, programs;
    fs::path program = programs.path() / "My Apps" / "var\"nel$x";
    fs::create_directories(program.parent_path());
    // A real executable is put at the awkward path, so the registration points at a program that
    // exists and can be run.
    fs::copy_file("/bin/true", program);
    ASSERT_TRUE(register_deep_link_handler(program, data.path(), config.path()));

    ScopedEnv data_env("XDG_DATA_HOME", data.path().c_str());
    ScopedEnv config_env("XDG_CONFIG_HOME", config.path().c_str());
    // Keeps the entries installed on the machine out of the lookup, so that the handler found can
    // only come from the temporary data folder.
    ScopedEnv system_dirs("XDG_DATA_DIRS", "/nonexistent");
    auto gio = run_program({"/usr/bin/gio", "mime", "x-scheme-handler/varnel"}, "");
    EXPECT_EQ(gio.status, 0) << gio.err;
    // The match is on gio's own sentence, curly quotes included, so it depends on gio printing its
    // messages in this wording.
    EXPECT_NE(gio.out.find("Default application for “x-scheme-handler/varnel”: varnel-url-handler.desktop"),
              std::string::npos)
        << gio.out;
}

// A "varnel:" link reaches the program through both openers of a plain desktop:
// the generic xdg-open, which reads the Exec line word by word, and gio. So does
// it when the program's folder has a blank or a quote in its name (the generic
// xdg-open splits at blanks and ignores quotes): the entry then starts a link.
TEST(XdgDeepLinkRegistration, LinksOpenThroughXdgOpenAndGioOpen) {
    for (const char* folder : {"programs", "My Programs", "it's [here]"}) {
        SCOPED_TRACE(folder);
        TempDir data, config, programs;
        // The record lies beside the program's folder and not in it. Its path is put between
        // single quotes in the script below, which the quote in "it's [here]" would otherwise
        // break.
        fs::path record = programs.path() / "opened";
        fs::path program = programs.path() / folder / "varnel";
        fs::create_directories(program.parent_path());
        write_file(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record.string() + "'\n");
        fs::permissions(program, fs::perms::owner_all);
        auto registered = register_deep_link_handler(program, data.path(), config.path());
        ASSERT_TRUE(registered) << registered.error();
        // A path without awkward characters goes into the entry as it is. For the other two
        // folders the launcher is a symbolic link below the data folder, whose path has no blank
        // or quote from the program's folder.
        if (std::string_view(folder) == "programs") {
            EXPECT_EQ(registered->launcher, program);
        } else {
            EXPECT_EQ(registered->launcher, data.path() / "varnel" / "varnel");
            EXPECT_EQ(fs::read_symlink(registered->launcher), program);
        }

        ScopedEnv data_env("XDG_DATA_HOME", data.path().c_str());
        ScopedEnv config_env("XDG_CONFIG_HOME", config.path().c_str());
        ScopedEnv system_dirs("XDG_DATA_DIRS", "/nonexistent");
        const std::string url = "varnel://app/settings?tab=ai";
        for (const std::vector<std::string>& opener : {std::vector<std::string>{"/usr/bin/xdg-open", url},
                                                       std::vector<std::string>{"/usr/bin/gio", "open", url}}) {
            SCOPED_TRACE(opener[0]);
            // The program appends to the record, so what the previous opener left has to go first;
            // otherwise the second run would find two lines.
            fs::remove(record);
            auto run = run_program(opener, "");
            EXPECT_EQ(run.status, 0) << run.out << run.err;
            // gio starts the program and returns without waiting for it.
            EXPECT_TRUE(wait_until([&] { return read_file(record) == url + "\n"; })) << read_file(record);
        }
    }
}

// The link follows the program: a start from another folder points it there.
TEST(XdgDeepLinkRegistration, TheLinkFollowsTheProgram) {
    TempDir data, config, programs;
    // Both folders have a blank in their name, so both registrations take the way through the
    // link. With a plain path the entry would name the program directly.
    fs::path first = programs.path() / "My Apps" / "varnel";
    fs::path second = programs.path() / "New Apps" / "varnel";
    for (const auto& program : {first, second}) {
        fs::create_directories(program.parent_path());
        fs::copy_file("/bin/true", program);
    }
    fs::path link = data.path() / "varnel" / "varnel";
    ASSERT_TRUE(register_deep_link_handler(first, data.path(), config.path()));
    EXPECT_EQ(fs::read_symlink(link), first);
    // A link from the first start is already in place here. Registering has to replace it, not
    // fail because the name is taken.
    ASSERT_TRUE(register_deep_link_handler(second, data.path(), config.path()));
    EXPECT_EQ(fs::read_symlink(link), second);
    // The entry names the link and not the program, so a moved program needs a new link target but
    // no different Exec line.
    EXPECT_NE(read_file(data.path() / "applications" / "varnel-url-handler.desktop").find("Exec=" + link.string() + " %u"),
              std::string::npos);
}

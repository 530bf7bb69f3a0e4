// The desktop services' commands as the settings window calls them: refused
// before any service runs unless granted, and the served ones on real and fake
// services.
#include <gtest/gtest.h>

#include "common/platform_fakes.h"
#include "platform/desktop_test_support.h"
#include "platform/xdg_autostart.h"
#include "shell/desktop_service_commands.h"

namespace varnel::shell {
namespace {

using testing::FakeClipboard;
using testing::FakeStartAtLogin;
using testing::FakeUrlOpener;

// The text of a success is JSON, so a command with nothing to return gives "null" and a string
// keeps its quotes.
ServiceAnswer ok(std::string json) { return {true, std::move(json)}; }
ServiceAnswer fail(std::string text) { return {false, std::move(text)}; }

TEST(PluginCommands, RefusedCallsTouchNoService) {
    FakeStartAtLogin autostart;
    FakeClipboard clipboard;
    // Should a refused call read the clipboard and report it, this text would appear instead of
    // the ACL one.
    clipboard.read_error = "must not be read";
    DesktopServices services{&autostart, &clipboard};
    // Names are matched exactly: a capital letter or a trailing space is enough to be refused.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"main", "plugin:clipboard-manager|read_image"},
        {"main", "plugin:window|hide"},
        {"main", "plugin:deep-link|get_current"},
        {"main", "plugin:window-state|save_window_state"},
        {"main", "plugin:Autostart|enable"},
        {"main", "plugin:autostart|enable "},
        {"other", "plugin:autostart|enable"},  // the grants are window main's
    };
    for (const auto& [window, command] : cases) {
        EXPECT_EQ(run_desktop_service_command(window, command, nlohmann::json::object(), services),
                  fail("Command " + std::string(command) + " not allowed by ACL"))
            << command;
        // Refused commands must be known to need no service. The row for the other window is
        // exempt because this function sees only the command, and that command is granted to main.
        EXPECT_TRUE(answers_without_services(command) || window != "main") << command;
    }
    EXPECT_FALSE(autostart.enabled);
    EXPECT_TRUE(clipboard.writes.empty());
}

// The fakes keep their state between calls, so the order matters: each is_enabled reads what the
// enable or disable before it left behind.
TEST(PluginCommands, GrantedCallsAnswerFromTheirService) {
    FakeStartAtLogin autostart;
    FakeClipboard clipboard;
    clipboard.text = "copied";
    DesktopServices services{&autostart, &clipboard};
    auto run = [&](std::string_view command, nlohmann::json args = nlohmann::json::object()) {
        return run_desktop_service_command("main", command, args, services);
    };
    EXPECT_EQ(run("plugin:autostart|is_enabled"), ok("false"));
    EXPECT_EQ(run("plugin:autostart|enable"), ok("null"));
    EXPECT_EQ(run("plugin:autostart|is_enabled"), ok("true"));
    EXPECT_EQ(run("plugin:autostart|disable"), ok("null"));
    EXPECT_EQ(run("plugin:autostart|is_enabled"), ok("false"));
    // From here the fake fails, and its text must reach the page unchanged.
    autostart.error = "cannot write the entry";
    EXPECT_EQ(run("plugin:autostart|enable"), fail("cannot write the entry"));

    EXPECT_EQ(run("plugin:clipboard-manager|read_text"), ok("\"copied\""));
    EXPECT_EQ(run("plugin:clipboard-manager|write_text", {{"text", "new"}}), ok("null"));
    EXPECT_EQ(clipboard.writes, std::vector<std::string>{"new"});
    // Text that is not a string, or arguments that are not an object, must give a failed answer
    // instead of an exception.
    EXPECT_FALSE(run("plugin:clipboard-manager|write_text", {{"text", 5}}).ok);
    EXPECT_FALSE(run("plugin:clipboard-manager|write_text", nlohmann::json::array()).ok);

    EXPECT_EQ(run("plugin:app|version"), ok("\"0.1.0\""));
    // Granted, but no service behind it here.
    EXPECT_EQ(run("plugin:menu|new"), fail("Command plugin:menu|new not found"));
    // "not found" differs from the ACL text, which shows that the call passed the grant check and
    // failed only afterwards.
    EXPECT_EQ(run("plugin:global-shortcut|register"), fail("Command plugin:global-shortcut|register not found"));
}

// The Advanced rows' folders: named by the page, opened only when a file: URL
// names exactly one of them; other URLs follow the URL rule.
TEST(PluginCommands, FoldersAreResolvedAndOnlyTheProgramsOwnAreOpened) {
    testing::TempDir root;
    // The space forces the page to send %20, so the URLs below match only if they are decoded.
    const auto config = root.path() / "My Config" / "Varnel";
    FakeUrlOpener opener;
    // There is no start-at-login or clipboard service here; the last two members are the
    // configuration folder and the home folder.
    DesktopServices services{nullptr, nullptr, &opener, config, root.path()};
    auto run = [&](std::string_view command, nlohmann::json args) {
        return run_desktop_service_command("main", command, args, services);
    };
    auto resolve = [&](const char* directory) {
        return run("plugin:path|resolve_directory", {{"directory", directory}});
    };
    // The expected value goes through the JSON library so that its quoting and escaping match the
    // answer's.
    EXPECT_EQ(resolve("config"), ok(nlohmann::json(config.string()).dump()));
    EXPECT_EQ(resolve("plugins"), ok(nlohmann::json((config / "plugins").string()).dump()));
    EXPECT_EQ(resolve("home"), ok(nlohmann::json(root.path().string()).dump()));
    // An unknown name, a wrong case, a number and a missing key are each refused.
    for (const auto& args : {nlohmann::json{{"directory", "data"}}, nlohmann::json{{"directory", "Config"}},
                             nlohmann::json{{"directory", 1}}, nlohmann::json::object()}) {
        EXPECT_FALSE(run("plugin:path|resolve_directory", args).ok) << args;
    }
    EXPECT_FALSE(run_desktop_service_command("main", "plugin:path|resolve_directory", {{"directory", "config"}},
                                    DesktopServices{})
                     .ok)
        << "no folder is invented when it cannot be found";

    // The page's URLs: each segment percent-encoded, "/" at the end optional.
    const std::string base = "file://" + root.path().string() + "/My%20Config/Varnel";
    // A row without a folder must be refused. "/plugins/../" is among them although it would lead
    // back to the configuration folder: the path has to name a folder directly, with no dot
    // segments, extra slashes, query or fragment. A host is accepted only when it is localhost,
    // and the scheme may be in capitals.
    const std::pair<std::string, std::optional<std::filesystem::path>> cases[] = {
        {base + "/", config},
        {base, config},
        {base + "/plugins/", config / "plugins"},
        {"FILE://localhost" + root.path().string() + "/My%20Config/Varnel/plugins", config / "plugins"},
        {base + "/plugins/../", std::nullopt},
        {base + "/plugins/x/", std::nullopt},
        {base + "//", std::nullopt},
        {base + "/?q", std::nullopt},
        {base + "/#top", std::nullopt},
        {"file://example.com" + root.path().string() + "/My%20Config/Varnel/", std::nullopt},
        {"file://" + root.path().string() + "/", std::nullopt},
        {"file:///etc/", std::nullopt},
        {"file:///bin/sh", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"varnel://app/settings", std::nullopt},
    };
    for (const auto& [url, folder] : cases) {
        auto answer = run("plugin:shell|open", {{"path", url}});
        EXPECT_EQ(answer.ok, folder.has_value()) << url << ": " << answer.text;
        if (folder) {
            EXPECT_EQ(answer.text, "null");
            // back() on an empty vector is undefined, so the test stops here if nothing was
            // opened.
            ASSERT_FALSE(opener.folders_opened.empty());
            // Paths compare by element and a trailing slash counts as one, so the opener must
            // receive the configured path and not the URL's spelling of it.
            EXPECT_EQ(opener.folders_opened.back(), *folder) << url;
            EXPECT_TRUE(std::filesystem::is_directory(*folder)) << "opening made the missing folder";
        }
    }
    // One for each of the four accepted rows, so a refused URL opened nothing.
    EXPECT_EQ(opener.folders_opened.size(), 4u);
    // No file:, javascript: or varnel: URL of the table may reach the general URL opener; the
    // https one below is its first.
    EXPECT_TRUE(opener.opened.empty());

    EXPECT_EQ(run("plugin:shell|open", {{"path", "https://example.com/docs"}}), ok("null"));
    EXPECT_EQ(opener.opened, std::vector<std::string>{"https://example.com/docs"});
    EXPECT_FALSE(run("plugin:shell|open", {{"path", 7}}).ok);
}

// Uses the real XdgAutostart, so is_enabled has to recognise the entry that enable wrote.
TEST(PluginCommands, StartAtLoginRoundTripsThroughTheDesktopEntry) {
    // A space, a dollar sign and a percent sign are special in a desktop entry's Exec line, so
    // these paths come back right only if they are escaped and read back alike.
    for (const char* executable : {"/opt/My Apps/varnel", "/usr/bin/var$nel%1"}) {
        // A new home for each path, so the first is_enabled starts without an entry.
        testing::TempDir home;
        platform::XdgAutostart autostart(home.path(), executable);
        DesktopServices services{&autostart, nullptr};
        auto run = [&](std::string_view command) {
            return run_desktop_service_command("main", command, nlohmann::json::object(), services);
        };
        EXPECT_EQ(run("plugin:autostart|is_enabled"), ok("false"));
        EXPECT_EQ(run("plugin:autostart|enable"), ok("null"));
        EXPECT_EQ(run("plugin:autostart|is_enabled"), ok("true"));
        EXPECT_EQ(run("plugin:autostart|disable"), ok("null"));
        EXPECT_EQ(run("plugin:autostart|is_enabled"), ok("false"));
        EXPECT_EQ(run("plugin:autostart|disable"), ok("null")) << "disabling twice is harmless";
    }
}

}  // namespace
}  // namespace varnel::shell

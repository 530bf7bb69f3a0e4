#include "main/event_handlers.h"

#include <gtest/gtest.h>

#include "common/log_capture.h"
#include "shell_fakes.h"

using namespace varnel::main;
namespace vt = varnel::testing;
using vt::FakeShell;
using Strings = std::vector<std::string>;

TEST(TrayMenu, SettingsShowsAndFocusesTheMainWindowEachTime) {
    vt::LogCapture logs;
    FakeShell shell;
    handle_tray_menu_event(shell.handle(), "settings");
    handle_tray_menu_event(shell.handle(), "settings");
    EXPECT_EQ(shell.main_window().calls(), (Strings{"show", "focus", "show", "focus"}));
    EXPECT_EQ(logs.messages("varnel"), (Strings{"Menu event: \"settings\"", "Opening settings window...",
                                               "Menu event: \"settings\"", "Opening settings window..."}));
    EXPECT_TRUE(shell.exit_codes.empty());
}

TEST(TrayMenu, SettingsFailuresAreLoggedAndFocusIsStillTried) {
    vt::LogCapture logs;
    FakeShell shell;
    shell.main_window().show_error = "no screen";
    shell.main_window().focus_error = "refused";
    handle_tray_menu_event(shell.handle(), "settings");
    EXPECT_EQ(shell.main_window().calls(), (Strings{"show", "focus"}));
    EXPECT_TRUE(logs.contains("Failed to show window: no screen"));
    EXPECT_TRUE(logs.contains("Failed to focus window: refused"));

    shell.remove_window("main");
    handle_tray_menu_event(shell.handle(), "settings");
    EXPECT_EQ(logs.messages("varnel").back(), "Main window not found!");
}

TEST(TrayMenu, QuitEndsWithStatusZeroAndOtherIdsAreOnlyLogged) {
    vt::LogCapture logs;
    FakeShell shell;
    handle_tray_menu_event(shell.handle(), "Quit");  // ids compare with case
    handle_tray_menu_event(shell.handle(), "a\"b\\c\n");
    EXPECT_TRUE(shell.exit_codes.empty());
    handle_tray_menu_event(shell.handle(), "quit");
    EXPECT_EQ(shell.exit_codes, std::vector<int>{0});
    EXPECT_EQ(logs.messages("varnel"), (Strings{"Menu event: \"Quit\"", "Menu event: \"a\\\"b\\\\c\\n\"",
                                               "Menu event: \"quit\"", "Quitting application..."}));
    EXPECT_TRUE(shell.main_window().calls().empty());
}

TEST(WindowClose, CloseRequestIsRefusedAndTheWindowHidden) {
    vt::LogCapture logs;
    vt::FakeWindow window("main");
    window.on_window_event([&](WindowEvent& event) { hide_window_on_close(window, event); });
    window.show();
    EXPECT_TRUE(window.send(WindowEvent::Kind::CloseRequested));
    EXPECT_FALSE(window.is_visible());
    for (auto kind : {WindowEvent::Kind::Resized, WindowEvent::Kind::Moved, WindowEvent::Kind::Focused}) {
        EXPECT_FALSE(window.send(kind));
    }
    EXPECT_EQ(window.calls(), (Strings{"show", "hide"}));

    window.hide_error = "gone";
    window.show();
    EXPECT_TRUE(window.send(WindowEvent::Kind::CloseRequested));  // still refused
    EXPECT_EQ(logs.messages("varnel"), Strings{"Failed to hide window on close: gone"});
}

TEST(DeepLinkHandler, PathsThatAskForTheSettingsWindow) {
    const std::pair<const char*, bool> cases[] = {
        {"varnel://settings", false},        {"varnel:///settings", true},
        {"varnel://app/settings", true},     {"varnel://app/user-settings", true},
        {"varnel://app/settings/", false},   {"varnel://app/Settings", false},
        {"varnel:settings", true},           {"varnel://app/settings?tab=ai", true},
    };
    for (const auto& [url, shows] : cases) {
        vt::LogCapture logs;
        FakeShell shell;
        handle_deep_link_urls(shell.handle(), std::string("[\"") + url + "\"]");
        EXPECT_EQ(shell.main_window().calls(), (shows ? Strings{"show", "focus"} : Strings{})) << url;
        EXPECT_EQ(logs.messages("varnel"), Strings{std::string("Received deep link: ") + url});
    }
}

TEST(DeepLinkHandler, EveryUrlOfAPayloadInOrderOrNoneAtAll) {
    vt::LogCapture logs;
    FakeShell shell;
    handle_deep_link_urls(shell.handle(), " \t\r\n[\"varnel://a/settings\", \"VARNEL:x\", \"varnel:my-settings\"]\n ");
    EXPECT_EQ(logs.messages("varnel"), (Strings{"Received deep link: varnel://a/settings", "Received deep link: varnel:x",
                                               "Received deep link: varnel:my-settings"}));
    EXPECT_EQ(shell.main_window().calls(), (Strings{"show", "focus", "show", "focus"}));

    for (const char* dropped : {"[]", "[\"varnel:settings\", \"not a url\"]", "[\"varnel:settings\", 5]",
                                "[\"varnel:settings\"] x", "\"varnel:settings\"", "{\"url\": \"varnel:settings\"}",
                                "", "[\"varnel:settings\""}) {
        vt::LogCapture quiet;
        FakeShell other;
        handle_deep_link_urls(other.handle(), dropped);
        EXPECT_TRUE(quiet.records().empty()) << dropped;
        EXPECT_TRUE(other.main_window().calls().empty()) << dropped;
    }
}

TEST(DeepLinkHandler, MissingOrFailingWindowIsSilentAndTheNextUrlFollows) {
    vt::LogCapture logs;
    FakeShell shell;
    shell.main_window().show_error = "no";
    handle_deep_link_urls(shell.handle(), "[\"varnel:settings\", \"varnel:/settings\"]");
    EXPECT_EQ(shell.main_window().calls(), (Strings{"show", "focus", "show", "focus"}));
    shell.remove_window("main");
    handle_deep_link_urls(shell.handle(), "[\"varnel:settings\"]");
    EXPECT_EQ(logs.messages("varnel").size(), 3u);
}

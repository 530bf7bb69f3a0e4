/*
 * Drives the tray menu, window close and deep link handlers against a fake app, and judges them by
 * two traces: the ordered calls made on the main window and the log messages. Menu ids and deep
 * links both lead to the same show-then-focus pair, but they report trouble differently: the menu
 * logs a missing window or a failed call, while deep links stay silent about it.
 */
#include "shell/event_handlers.h"

#include <gtest/gtest.h>

#include "common/log_capture.h"
#include "main_fakes.h"

using namespace varnel::shell;
namespace vt = varnel::testing;
using vt::FakeApp;
using Strings = std::vector<std::string>;

TEST(TrayMenu, SettingsShowsAndFocusesTheMainWindowEachTime) {
    vt::LogCapture logs;
    FakeApp app;
    handle_tray_menu_event(app.handle(), "settings");
    handle_tray_menu_event(app.handle(), "settings");
    EXPECT_EQ(app.main_window().calls(), (Strings{"show", "focus", "show", "focus"}));
    EXPECT_EQ(logs.messages("varnel"), (Strings{"Menu event: \"settings\"", "Opening settings window...",
                                               "Menu event: \"settings\"", "Opening settings window..."}));
    EXPECT_TRUE(app.exit_codes.empty());
}

TEST(TrayMenu, SettingsFailuresAreLoggedAndFocusIsStillTried) {
    vt::LogCapture logs;
    FakeApp app;
    app.main_window().show_error = "no screen";
    app.main_window().focus_error = "refused";
    handle_tray_menu_event(app.handle(), "settings");
    EXPECT_EQ(app.main_window().calls(), (Strings{"show", "focus"}));
    EXPECT_TRUE(logs.contains("Failed to show window: no screen"));
    EXPECT_TRUE(logs.contains("Failed to focus window: refused"));

    // With the window gone there is nothing to call, so the last log line names the missing window
    // instead of a failed show or focus.
    app.remove_window("main");
    handle_tray_menu_event(app.handle(), "settings");
    EXPECT_EQ(logs.messages("varnel").back(), "Main window not found!");
}

TEST(TrayMenu, QuitEndsWithStatusZeroAndOtherIdsAreOnlyLogged) {
    vt::LogCapture logs;
    FakeApp app;
    handle_tray_menu_event(app.handle(), "Quit");  // ids compare with case
    // The id is logged in quotes with its own quote, backslash and newline escaped, so an odd id
    // still takes one log line.
    handle_tray_menu_event(app.handle(), "a\"b\\c\n");
    EXPECT_TRUE(app.exit_codes.empty());
    handle_tray_menu_event(app.handle(), "quit");
    EXPECT_EQ(app.exit_codes, std::vector<int>{0});
    EXPECT_EQ(logs.messages("varnel"), (Strings{"Menu event: \"Quit\"", "Menu event: \"a\\\"b\\\\c\\n\"",
                                               "Menu event: \"quit\"", "Quitting application..."}));
    EXPECT_TRUE(app.main_window().calls().empty());
}

TEST(WindowClose, CloseRequestIsRefusedAndTheWindowHidden) {
    vt::LogCapture logs;
    vt::FakeWindow window("main");
    window.on_window_event([&](WindowEvent& event) { hide_window_on_close(window, event); });
    window.show();
    // `send` returns true when the handler refused the close. The other kinds below return false,
    // and the single "hide" in the call list shows that they do not hide the window either.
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
        FakeApp app;
        handle_deep_link_urls(app.handle(), std::string("[\"") + url + "\"]");
        EXPECT_EQ(app.main_window().calls(), (shows ? Strings{"show", "focus"} : Strings{})) << url;
        EXPECT_EQ(logs.messages("varnel"), Strings{std::string("Received deep link: ") + url});
    }
}

TEST(DeepLinkHandler, EveryUrlOfAPayloadInOrderOrNoneAtAll) {
    vt::LogCapture logs;
    FakeApp app;
    // Whitespace around the JSON array is accepted. `VARNEL:x` is logged with its scheme in lower
    // case, so the log shows the parsed URL and not the raw text; its path does not match, which
    // leaves two show and focus pairs for three URLs.
    handle_deep_link_urls(app.handle(), " \t\r\n[\"varnel://a/settings\", \"VARNEL:x\", \"varnel:my-settings\"]\n ");
    EXPECT_EQ(logs.messages("varnel"), (Strings{"Received deep link: varnel://a/settings", "Received deep link: varnel:x",
                                               "Received deep link: varnel:my-settings"}));
    EXPECT_EQ(app.main_window().calls(), (Strings{"show", "focus", "show", "focus"}));

    // The whole payload is checked before any URL is acted on: a valid first entry followed by a
    // number, a non-URL or a bad host opens nothing and logs nothing.
    for (const char* dropped : {"[]", "[\"varnel:settings\", \"not a url\"]", "[\"varnel:settings\", 5]",
                                "[\"varnel:settings\"] x", "\"varnel:settings\"", "{\"url\": \"varnel:settings\"}",
                                "", "[\"varnel:settings\"", "[\"varnel:settings\", \"varnel://[a]/settings\"]"}) {
        vt::LogCapture quiet;
        FakeApp other;
        handle_deep_link_urls(other.handle(), dropped);
        EXPECT_TRUE(quiet.records().empty()) << dropped;
        EXPECT_TRUE(other.main_window().calls().empty()) << dropped;
    }
}

TEST(DeepLinkHandler, MissingOrFailingWindowIsSilentAndTheNextUrlFollows) {
    vt::LogCapture logs;
    FakeApp app;
    app.main_window().show_error = "no";
    handle_deep_link_urls(app.handle(), "[\"varnel:settings\", \"varnel:/settings\"]");
    EXPECT_EQ(app.main_window().calls(), (Strings{"show", "focus", "show", "focus"}));
    app.remove_window("main");
    handle_deep_link_urls(app.handle(), "[\"varnel:settings\"]");
    // Two URLs in the first payload and one in the second give three "Received deep link" lines,
    // which leaves no room for a line about the failed show or the missing window.
    EXPECT_EQ(logs.messages("varnel").size(), 3u);
}

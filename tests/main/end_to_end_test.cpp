// The varnel program itself under a private X server and D-Bus session: a helper
// process plays the notification server and the tray host, xclip and xdotool play
// the user, and the tray menu is driven over D-Bus as a tray host would.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/version.h"
#include "child_process.h"
#include "common/run_tool.h"
#include "platform/desktop_test_support.h"
#include "platform/x11_test_tools.h"
#include "platform/xdg_paths.h"
#include "webhost/devtools_client.h"

using namespace varnel::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t count_of(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

void set_clipboard(const std::string& text) {
    // xclip stays behind to serve the selection; it must not hold our pipes.
    auto run = run_program({"/bin/sh", "-c", "printf %s \"$1\" | /usr/bin/xclip -selection clipboard -i >/dev/null 2>&1",
                            "sh", text},
                           "");
    ASSERT_EQ(run.status, 0);
}

std::string clipboard() { return run_program({"/usr/bin/xclip", "-selection", "clipboard", "-o"}, "").out; }

bool clipboard_becomes(const std::string& expected) {
    return wait_until([&] { return clipboard() == expected; }, 10s);
}

// Whether a window titled exactly "Varnel" is mapped.
bool settings_window_visible() {
    return run_program({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Varnel$"}, "").status == 0;
}

// The X id of the mapped settings window, or 0.
unsigned long settings_window_id() {
    auto found = run_program({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Varnel$"}, "");
    return found.status == 0 ? std::stoul(found.out) : 0;
}

unsigned long focused_window_id() {
    auto found = run_program({"/usr/bin/xdotool", "getwindowfocus"}, "");
    return found.status == 0 ? std::stoul(found.out) : 0;
}

// The ids of a dbusmenu layout (ia{sv}av), by label, children included.
void collect_menu_ids(const QDBusArgument& node, std::map<QString, int>& ids) {
    int id = 0;
    QVariantMap properties;
    node.beginStructure();
    node >> id >> properties;
    node.beginArray();
    while (!node.atEnd()) {
        QDBusVariant child;
        node >> child;
        collect_menu_ids(child.variant().value<QDBusArgument>(), ids);
    }
    node.endArray();
    node.endStructure();
    if (properties.contains(QStringLiteral("label"))) ids[properties.value(QStringLiteral("label")).toString()] = id;
}

class Varnel : public ::testing::Test {
protected:
    // The programs end and the clipboard is left without an owner (xclip stays
    // behind to serve it), so the next test starts from a fresh display.
    ~Varnel() override {
        runs_.clear();
        peers_.reset();
        EXPECT_TRUE(clear_clipboard());
    }

    void SetUp() override { start_peers(dir_.path()); }

    // The desktop's peers, recording into `folder`; the previous ones end first.
    void start_peers(const fs::path& folder) {
        peers_.reset();
        record_ = folder / "desktop.log";
        peers_ = std::make_unique<ChildProcess>(std::vector<std::string>{self_path(), "--desktop-peers", record_},
                                                folder / "peers.out");
        ASSERT_TRUE(wait_until([&] { return read_file(record_).find("ready\n") != std::string::npos; }, 10s))
            << read_file(folder / "peers.out");
    }

    // config.json with the given global switches.
    void write_settings(bool auto_paste, bool notifications) {
        fs::path folder = fs::path(std::getenv("XDG_CONFIG_HOME")) / "Varnel";
        fs::create_directories(folder);
        std::ofstream(folder / "config.json")
            << R"({"version": 1, "global": {"auto_paste": )" << (auto_paste ? "true" : "false")
            << R"(, "show_notifications": )" << (notifications ? "true" : "false") << "}}";
    }

    ChildProcess& start(std::vector<std::string> args = {},
                        std::map<std::string, std::optional<std::string>> env = {}) {
        args.insert(args.begin(), program_.string());
        if (!env.contains("VARNEL_LOG")) env["VARNEL_LOG"] = "info";
        auto log = dir_.path() / ("varnel-" + std::to_string(runs_.size()) + ".log");
        runs_.push_back(std::make_unique<ChildProcess>(args, log, env));
        return *runs_.back();
    }
    ChildProcess& varnel() { return *runs_.front(); }
    std::string log() { return varnel().output(); }
    bool log_shows(const std::string& text, std::chrono::milliseconds limit = 30s) {
        return wait_until([&] { return log().find(text) != std::string::npos; }, limit);
    }
    bool started() { return started(varnel()); }
    static bool started(ChildProcess& run) {
        return wait_until(
            [&] { return run.output().find("Registered shortcut ctrl+alt+6 for base64_encode_text") != std::string::npos; },
            30s);
    }

    std::vector<std::string> notifications() {
        std::vector<std::string> out;
        std::istringstream lines(read_file(record_));
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("notify\t")) out.push_back(line.substr(7));
        }
        return out;
    }
    std::optional<QString> tray_item() {
        std::istringstream lines(read_file(record_));
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("item\t")) return QString::fromStdString(line.substr(5));
        }
        return std::nullopt;
    }

    // Chooses a tray menu entry by its text, as a tray host does when the user clicks it.
    // Like a tray host, it waits as long as D-Bus does by default: the settings
    // window's first show holds the program's event loop while the web engine starts.
    void click_tray_menu(const QString& label) {
        std::optional<QString> item;
        ASSERT_TRUE(wait_until([&] { return (item = tray_item()).has_value(); }, 10s)) << "no tray item registered";
        QDBusConnection bus = QDBusConnection::sessionBus();
        auto get = QDBusMessage::createMethodCall(*item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
        get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
        QDBusMessage reply = bus.call(get, QDBus::Block, 25000);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        QString menu = qdbus_cast<QDBusObjectPath>(reply.arguments().value(0).value<QDBusVariant>().variant()).path();

        auto layout = QDBusMessage::createMethodCall(*item, menu, "com.canonical.dbusmenu", "GetLayout");
        layout << 0 << -1 << QStringList();
        reply = bus.call(layout, QDBus::Block, 25000);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        std::map<QString, int> ids;
        collect_menu_ids(reply.arguments().value(1).value<QDBusArgument>(), ids);
        std::optional<int> id;
        if (ids.contains(label)) id = ids[label];
        ASSERT_TRUE(id) << "no menu entry " << label.toStdString();

        auto click = QDBusMessage::createMethodCall(*item, menu, "com.canonical.dbusmenu", "Event");
        click << *id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QVariant(0))) << 0u;
        reply = bus.call(click, QDBus::Block, 25000);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    TempDir dir_;
    fs::path program_ = VARNEL_PROGRAM;
    // Each test's configuration and data folders are its own: the settings one test
    // writes must not reach the next.
    ScopedEnv config_home_{"XDG_CONFIG_HOME", (dir_.path() / "config").c_str()};
    ScopedEnv data_home_{"XDG_DATA_HOME", (dir_.path() / "data").c_str()};
    fs::path record_;
    std::unique_ptr<ChildProcess> peers_;
    std::vector<std::unique_ptr<ChildProcess>> runs_;
};

}  // namespace

TEST_F(Varnel, HotkeyTransformsTheClipboardNotifiesAndTheTrayQuits) {
    ForeignGrab taken("y", true, true);  // another program holds Ctrl+Alt+Y
    ASSERT_TRUE(taken.ok());
    set_clipboard("secret words");
    start();
    ASSERT_TRUE(started()) << log();
    EXPECT_TRUE(log_shows("Failed to register shortcut ctrl+alt+y: ")) << log();
    EXPECT_FALSE(settings_window_visible());

    ASSERT_TRUE(xdotool({"key", "ctrl+alt+6"}));
    ASSERT_TRUE(clipboard_becomes("c2VjcmV0IHdvcmRz")) << log();
    ASSERT_TRUE(wait_until([&] { return !notifications().empty(); }, 10s)) << log();
    EXPECT_EQ(notifications(), std::vector<std::string>{"Transform Complete\tBase64 Encode Text completed successfully"});

    // The start-up records in their order, and never the clipboard's text.
    std::string text = log();
    std::size_t at = 0;
    const std::string starting = "Starting Varnel v" + std::string(varnel::kVersion);
    for (const char* record : {starting.c_str(), "Initializing Varnel...", "Loaded ", " transforms",
                               "System tray created successfully", "Notification permission state: Granted",
                               "Registered shortcut ", "Hotkey pressed for transform: base64_encode_text",
                               "Transform output: 16 bytes", "Wrote 16 chars to clipboard",
                               "Transform completed successfully"}) {
        auto found = text.find(record, at);
        ASSERT_NE(found, std::string::npos) << record << "\n" << text;
        at = found;
    }
    EXPECT_EQ(text.find("secret words"), std::string::npos);
    EXPECT_EQ(text.find("c2VjcmV0IHdvcmRz"), std::string::npos);
    EXPECT_EQ(text.find("DEBUG"), std::string::npos);

    click_tray_menu("Settings...");
    EXPECT_TRUE(wait_until(settings_window_visible, 10s)) << log();
    click_tray_menu("Quit Varnel");
    EXPECT_EQ(varnel().wait_exit(20s), 0) << log();
    EXPECT_NE(log().find("Menu event: \"quit\""), std::string::npos);
    // The window-state service kept the settings window's state.
    auto state = read_file(fs::path(std::getenv("XDG_CONFIG_HOME")) / "Varnel" / ".window-state.json");
    EXPECT_NE(state.find("\"main\""), std::string::npos) << state;
}

TEST_F(Varnel, AutoPasteLandsOneCtrlVInTheFocusedWindowAfterTheHotkeyIsReleased) {
    write_settings(true, false);
    FocusedWindow window;
    ASSERT_TRUE(window.ok());
    set_clipboard("abc");
    start();
    ASSERT_TRUE(started()) << log();

    ASSERT_TRUE(xdotool({"keydown", "ctrl+alt+6"}));
    ASSERT_TRUE(clipboard_becomes("YWJj")) << log();
    std::this_thread::sleep_for(300ms);  // the user still holds Ctrl+Alt+6
    ASSERT_TRUE(xdotool({"keyup", "6", "alt", "ctrl"}));
    ASSERT_TRUE(log_shows("Transform completed successfully")) << log();

    int pastes = 0;
    for (const auto& key : window.presses_within(1s)) {
        if (key.keysym != "v") continue;
        ++pastes;
        EXPECT_TRUE(key.ctrl);
        EXPECT_FALSE(key.alt);
        EXPECT_FALSE(key.shift);
    }
    EXPECT_EQ(pastes, 1) << log();
    EXPECT_TRUE(notifications().empty());
}

// The user keeps Ctrl+Alt down past the paste's bounded wait: the window still
// gets Ctrl+V alone, and Ctrl+Alt+V (paste_plain_text) never runs.
TEST_F(Varnel, AutoPasteWhileCtrlAltAreStillHeldIsCtrlVAlone) {
    write_settings(true, false);
    FocusedWindow window;
    ASSERT_TRUE(window.ok());
    set_clipboard("abc");
    start();
    ASSERT_TRUE(started()) << log();

    ASSERT_TRUE(xdotool({"keydown", "ctrl+alt+6"}));
    ASSERT_TRUE(xdotool({"keyup", "6"}));
    ASSERT_TRUE(log_shows("Transform completed successfully")) << log();
    auto presses = window.presses_within(1s);
    (void)xdotool({"keyup", "alt", "ctrl"});

    int pastes = 0;
    for (const auto& key : presses) {
        if (key.keysym != "v") continue;
        ++pastes;
        EXPECT_TRUE(key.ctrl);
        EXPECT_FALSE(key.alt);
        EXPECT_FALSE(key.shift);
    }
    EXPECT_EQ(pastes, 1) << log();
    EXPECT_EQ(clipboard(), "YWJj");
    EXPECT_EQ(log().find("Hotkey pressed for transform: paste_plain_text"), std::string::npos) << log();
}

TEST_F(Varnel, TwoQuickPressesBothComplete) {
    set_clipboard("abc");
    start();
    ASSERT_TRUE(started()) << log();
    ASSERT_TRUE(xdotool({"key", "--delay", "20", "ctrl+alt+6", "ctrl+alt+6"}));
    ASSERT_TRUE(wait_until([&] { return count_of(log(), "Transform completed successfully") == 2; }, 20s)) << log();
    EXPECT_EQ(count_of(log(), "Hotkey pressed for transform: base64_encode_text"), 2u);
    EXPECT_EQ(notifications().size(), 2u);
    // Each press read the clipboard on its own; the later write wins.
    std::string last = clipboard();
    EXPECT_TRUE(last == "YWJj" || last == "WVdKag==") << last;
}

// Ctrl+Shift+C, V, P and Q are the desktop's own keys (a terminal's copy and
// paste, ...): the program grabs none of them, so they reach the focused program
// and the clipboard stays as it was.
TEST_F(Varnel, TheDesktopsOwnKeysReachTheFocusedProgram) {
    FocusedWindow terminal;
    ASSERT_TRUE(terminal.ok());
    const std::string json = R"([{"user":"ann","pw":"x"}])";
    set_clipboard(json);
    start();
    ASSERT_TRUE(started()) << log();
    ASSERT_TRUE(xdotool({"key", "--delay", "50", "ctrl+shift+v", "ctrl+shift+c", "ctrl+shift+p", "ctrl+shift+q"}));
    std::string received;
    for (const auto& key : terminal.presses_within(1s)) {
        if (key.ctrl && key.shift && !key.alt) received += key.keysym;
    }
    EXPECT_EQ(received, "vcpq") << log();
    EXPECT_EQ(clipboard(), json);
    EXPECT_EQ(log().find("Hotkey pressed"), std::string::npos) << log();
    EXPECT_EQ(log().find("ctrl+shift+v"), std::string::npos) << log();
}

// Saved hotkeys from a hand-written config.json: a bare key and a text that can
// never be a shortcut are kept but not grabbed, each with one warning; a
// punctuation name registers and works.
TEST_F(Varnel, SavedHotkeysThatCannotWorkAreSkippedWithOneWarning) {
    fs::path folder = fs::path(std::getenv("XDG_CONFIG_HOME")) / "Varnel";
    fs::create_directories(folder);
    std::ofstream(folder / "config.json") << R"({"version": 1, "global": {"show_notifications": false},
        "transforms": {"clean_text": {"enabled": true, "hotkey": "K"},
                       "html_to_jsx": {"enabled": true, "hotkey": "Ctrl+Shift+"},
                       "base64_decode_text": {"enabled": true, "hotkey": "Ctrl+Alt+Minus"}}})";
    FocusedWindow window;
    ASSERT_TRUE(window.ok());
    set_clipboard("aGk=");
    start();
    ASSERT_TRUE(started()) << log();
    ASSERT_TRUE(log_shows("Registered shortcut ctrl+alt+minus for base64_decode_text")) << log();
    ASSERT_TRUE(log_shows("Skipped hotkey Ctrl+Shift+ for html_to_jsx: ")) << log();
    ASSERT_TRUE(log_shows("Skipped hotkey K for clean_text: ")) << log();
    EXPECT_EQ(count_of(log(), "Skipped hotkey K for clean_text: Hotkey error: a global hotkey needs Ctrl, Alt or Win"), 1u)
        << log();
    EXPECT_EQ(count_of(log(), "Skipped hotkey Ctrl+Shift+ for html_to_jsx: "), 1u) << log();

    ASSERT_TRUE(xdotool({"key", "k"}));  // typed into the window, not taken
    std::string typed;
    for (const auto& key : window.presses_within(500ms)) typed += key.keysym;
    EXPECT_EQ(typed, "k");
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+minus"}));
    EXPECT_TRUE(clipboard_becomes("hi")) << log();
}

TEST_F(Varnel, SecondStartHandsItsDeepLinkToTheRunningInstance) {
    start();
    ASSERT_TRUE(started()) << log();
    ChildProcess& second = start({"varnel://app/settings"});
    EXPECT_EQ(second.wait_exit(20s), 0) << second.output();
    EXPECT_NE(second.output().find("Varnel is already running; handed this start's links to it"), std::string::npos)
        << second.output();
    EXPECT_TRUE(log_shows("Received deep link: varnel://app/settings")) << log();
    EXPECT_TRUE(wait_until(settings_window_visible, 10s));
    EXPECT_FALSE(varnel().wait_exit(0ms));

    // Without links there is nothing to hand over, and the log does not claim it.
    ChildProcess& third = start();
    EXPECT_EQ(third.wait_exit(20s), 0) << third.output();
    EXPECT_NE(third.output().find("Varnel is already running\n"), std::string::npos) << third.output();
    EXPECT_EQ(third.output().find("handed"), std::string::npos) << third.output();
}

// The single-instance rule does not depend on the environment: without
// XDG_RUNTIME_DIR, and with it in one start but not the other, a second start
// still finds the running instance.
TEST_F(Varnel, SecondStartFindsTheRunningInstanceWithoutXdgRuntimeDir) {
    std::string runtime_dir = std::getenv("XDG_RUNTIME_DIR");
    for (auto [first_dir, second_dir] : {std::pair<std::optional<std::string>, std::optional<std::string>>{
                                             std::nullopt, std::nullopt},
                                         {runtime_dir, std::nullopt},
                                         {std::nullopt, runtime_dir}}) {
        SCOPED_TRACE(std::string(first_dir ? "with" : "without") + ", then " + (second_dir ? "with" : "without"));
        ChildProcess& first = start({}, {{"XDG_RUNTIME_DIR", first_dir}});
        ASSERT_TRUE(started(first)) << first.output();
        ChildProcess& second = start({"varnel:settings"}, {{"XDG_RUNTIME_DIR", second_dir}});
        EXPECT_EQ(second.wait_exit(20s), 0) << second.output() << "\nfirst:\n" << first.output();
        EXPECT_NE(second.output().find("Varnel is already running"), std::string::npos);
        second.terminate();
        EXPECT_TRUE(wait_until([&] { return first.output().find("Received deep link: varnel:settings") != std::string::npos; }, 10s))
            << first.output();
        first.terminate();
        EXPECT_EQ(first.wait_exit(20s), 0) << first.output();
    }
}

// SIGINT, SIGTERM and SIGHUP (its terminal closed) end the program as the tray's
// "Quit Varnel" does: status 0, and the instance lock and the deep-link socket are gone.
TEST_F(Varnel, SigintSigtermAndSighupQuitCleanly) {
    auto instance = varnel::platform::instance_runtime_dir();
    ASSERT_TRUE(instance) << instance.error();
    fs::path runtime = *instance;
    for (auto [signal, name] : {std::pair{SIGINT, "SIGINT"}, std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(name);
        ChildProcess& run = start();
        ASSERT_TRUE(started(run)) << run.output();
        ASSERT_TRUE(fs::exists(runtime / "deep-link.sock"));
        ::kill(run.pid(), signal);
        EXPECT_EQ(run.wait_exit(20s), 0) << run.output();
        EXPECT_NE(run.output().find(std::string("Received ") + name + "; quitting application..."), std::string::npos)
            << run.output();
        EXPECT_FALSE(fs::exists(runtime / "deep-link.sock"));
        EXPECT_FALSE(fs::exists(runtime / "instance.lock"));
    }
}

// Nobody sees standard error at login: the reason is also a notification, which
// never quotes the file (it may hold a custom API's secret headers).
TEST_F(Varnel, UnusableConfigurationStopsWithStatus101BeforeAnyTray) {
    fs::path config = fs::path(std::getenv("XDG_CONFIG_HOME")) / "Varnel" / "config.json";
    const std::string secret = "Bearer sk-Q7x9SECRET";
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string notice;
    };
    const Case cases[] = {
        {"a folder", [&] { fs::create_directories(config); },
         "Failed to initialize app state: IO error: Is a directory (os error 21)"},
        {"a wrong value",
         [&] {
             fs::create_directories(config.parent_path());
             std::ofstream(config) << R"({"version": 1, "global": {"auto_paste": ")" << secret << R"("}})";
         },
         "Failed to initialize app state: JSON error: invalid type: string \"\u2026\", expected a boolean at line 1 "
         "column 41"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(config);
        c.make();
        ChildProcess& run = start();
        EXPECT_EQ(run.wait_exit(30s), 101) << run.output();
        EXPECT_NE(run.output().find("Failed to initialize app state: "), std::string::npos) << run.output();
        EXPECT_EQ(run.output().find("System tray created"), std::string::npos);
        EXPECT_FALSE(tray_item());
        ASSERT_FALSE(notifications().empty());
        EXPECT_EQ(notifications().back(), "Varnel could not start\t" + c.notice);
    }
    for (const auto& notice : notifications()) EXPECT_EQ(notice.find("sk-Q7x9"), std::string::npos) << notice;
    fs::remove_all(config);
}

// As root, the web engine would end the whole process on its first start: the
// program keeps its sandbox rule, refuses to show the window, says why, and runs on.
TEST_F(Varnel, AsRootWithTheSandboxOnSettingsIsRefusedAndTheProgramRunsOn) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    start({}, {{"QTWEBENGINE_DISABLE_SANDBOX", std::nullopt}});
    ASSERT_TRUE(started()) << log();
    EXPECT_TRUE(log_shows("The settings window cannot open: Varnel is running as root")) << log();
    click_tray_menu("Settings...");
    ASSERT_TRUE(wait_until([&] { return !notifications().empty(); }, 10s)) << log();
    EXPECT_TRUE(notifications().front().starts_with("Settings unavailable\tVarnel is running as root"))
        << notifications().front();
    EXPECT_TRUE(log_shows("Failed to show window: Varnel is running as root")) << log();

    ChildProcess& link = start({"varnel://app/settings"}, {{"QTWEBENGINE_DISABLE_SANDBOX", std::nullopt}});
    EXPECT_EQ(link.wait_exit(20s), 0) << link.output();
    EXPECT_TRUE(wait_until([&] { return notifications().size() == 2; }, 10s)) << log();
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(varnel().wait_exit(0ms)) << log();
    EXPECT_FALSE(settings_window_visible());
    click_tray_menu("Quit Varnel");
    EXPECT_EQ(varnel().wait_exit(20s), 0) << log();
}

// The web host is a module beside the program: without a usable one the settings
// window is refused with a notice, and the program, its hotkeys and its tray go on.
TEST_F(Varnel, WithoutAUsableWebHostModuleSettingsIsRefusedAndTheProgramRunsOn) {
    struct Case {
        const char* name;
        const char* module;  // the module file's text; null: no file
    };
    for (const Case& c : {Case{"missing", nullptr}, Case{"broken", "not a shared object"}}) {
        SCOPED_TRACE(c.name);
        runs_.clear();
        const fs::path folder = dir_.path() / c.name;
        fs::create_directories(folder);
        ASSERT_NO_FATAL_FAILURE(start_peers(folder));
        program_ = folder / "varnel";
        std::error_code linked;
        fs::create_hard_link(VARNEL_PROGRAM, program_, linked);
        if (linked) fs::copy_file(VARNEL_PROGRAM, program_);
        if (c.module) std::ofstream(folder / "varnel-webhost.so") << c.module;
        set_clipboard("some words");
        start();
        ASSERT_TRUE(started()) << log();

        click_tray_menu("Settings...");
        ASSERT_TRUE(wait_until([&] { return !notifications().empty(); }, 10s)) << log();
        EXPECT_EQ(notifications().back(),
                  "Settings unavailable\tThe settings page cannot start: its module is missing or broken (see the log)");
        EXPECT_TRUE(log_shows("The settings page cannot start: module varnel-webhost.so not loaded: ")) << log();
        EXPECT_FALSE(settings_window_visible());

        ASSERT_TRUE(xdotool({"key", "ctrl+alt+6"}));
        EXPECT_TRUE(clipboard_becomes("c29tZSB3b3Jkcw==")) << log();
        click_tray_menu("Quit Varnel");
        EXPECT_EQ(varnel().wait_exit(20s), 0) << log();
    }
}

TEST_F(Varnel, WarnFilterHidesTheStartRecordAndStartUpGoesOn) {
    ForeignGrab taken("y", true, true);
    ASSERT_TRUE(taken.ok());
    start({}, {{"VARNEL_LOG", "warn"}});
    ASSERT_TRUE(log_shows("Failed to register shortcut ctrl+alt+y: ")) << log();
    EXPECT_EQ(log().find("Starting Varnel"), std::string::npos);
    click_tray_menu("Quit Varnel");
    EXPECT_EQ(varnel().wait_exit(20s), 0) << log();
}

TEST_F(Varnel, NoDisplayIsABuildFailureWithStatus101) {
    start({}, {{"DISPLAY", ":4242"}});
    EXPECT_EQ(varnel().wait_exit(30s), 101) << log();
    EXPECT_NE(log().find("error while building the application: cannot open display \":4242\""), std::string::npos)
        << log();
    EXPECT_EQ(log().find("Initializing Varnel"), std::string::npos);
}

// Under a window manager, a minimized settings window comes back, raised and
// focused, by each way of showing it: the tray's "Settings...", a deep link handed
// over by a second start, and the page's own show_settings.
TEST_F(Varnel, EachWayOfShowingBringsBackAMinimizedWindow) {
    ChildProcess openbox({"/usr/bin/openbox", "--sm-disable"}, dir_.path() / "openbox.log");
    ASSERT_TRUE(wait_until(window_manager_running, 20s)) << read_file(dir_.path() / "openbox.log");
    int port = free_loopback_port();
    ASSERT_NE(port, 0);
    start({}, {{"QTWEBENGINE_REMOTE_DEBUGGING", "127.0.0.1:" + std::to_string(port)}});
    ASSERT_TRUE(started()) << log();
    click_tray_menu("Settings...");
    ASSERT_TRUE(wait_until(settings_window_visible, 30s)) << log();
    DevTools page;
    ASSERT_TRUE(page.connect(port, "varnel-ui://app/", 60s)) << log();
    ASSERT_TRUE(page.wait_for("document.readyState === 'complete'", 60s)) << log();
    // The engine's view gives the window a new native window once it starts.
    unsigned long window = 0;
    ASSERT_TRUE(wait_until([&] { return (window = settings_window_id()) != 0; }, 10s));

    std::vector<std::pair<std::string, std::function<void()>>> ways = {
        {"tray", [&] { click_tray_menu("Settings..."); }},
        {"deep link",
         [&] {
             ChildProcess& link = start({"varnel://app/settings"});
             EXPECT_EQ(link.wait_exit(20s), 0) << link.output();
         }},
        {"show_settings",
         [&] {
             auto shown = page.evaluate("window.varnel.invoke('show_settings', {}).then(() => 'shown')");
             EXPECT_TRUE(shown.ok) << shown.error;
         }},
    };
    for (const auto& [name, show] : ways) {
        SCOPED_TRACE(name);
        auto minimized = run_program({"/usr/bin/xdotool", "windowminimize", "--sync", std::to_string(window)}, "");
        ASSERT_EQ(minimized.status, 0) << minimized.err;
        ASSERT_TRUE(wait_until([&] { return wm_state(window) == WmState::Iconic; }, 10s));
        show();
        EXPECT_TRUE(wait_until([&] { return wm_state(window) == WmState::Normal; }, 10s)) << log();
        EXPECT_TRUE(wait_until([&] { return focused_window_id() == window; }, 10s))
            << "focus on " << focused_window_id() << ", window " << window;
    }
    EXPECT_EQ(settings_window_id(), window);
    // The engine's start-up report is Qt's debug chatter, not the program's log.
    EXPECT_EQ(log().find("webenginecontext"), std::string::npos) << log();
}

// The real tray program under a private desktop: the settings window opened by a
// deep link shows the embedded page, which reaches the program through the real
// bridge, runs under the composed policy and cannot leave its origin.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "common/run_tool.h"
#include "devtools_client.h"
#include "main/child_process.h"
#include "platform/desktop_test_support.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace varnel::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// How many web engine processes the program runs.
int engine_processes(pid_t parent) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid_name = entry.path().filename().string();
        if (pid_name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        auto close_paren = line.rfind(')');
        auto open_paren = line.find('(');
        if (close_paren == std::string::npos || open_paren == std::string::npos) continue;
        std::string name = line.substr(open_paren + 1, close_paren - open_paren - 1);
        int ppid = 0;
        char state = 0;
        std::istringstream rest(line.substr(close_paren + 2));
        rest >> state >> ppid;
        if (ppid == parent && name.starts_with("QtWebEngine")) ++count;
    }
    return count;
}

// The web engine's libraries, and the module that links them, mapped into a process.
std::set<std::string> web_engine_mapped(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> found;
    for (std::string line; std::getline(maps, line);) {
        const std::string file = line.substr(line.rfind('/') + 1);
        for (const char* name : {"libQt6WebEngineCore", "libQt6WebEngineWidgets", "libQt6WebChannel",
                                 "libQt6QuickWidgets", "varnel-webhost.so"}) {
            if (file.starts_with(name)) found.insert(name);
        }
    }
    return found;
}

// Asks the settings window to close, as a window manager does for its close button.
bool close_settings_window() {
    auto found = run_program({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Varnel$"}, "");
    if (found.status != 0) return false;
    Window window = std::stoul(found.out);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XCloseDisplay(display);
    return sent != 0;
}

bool settings_window_visible() {
    return run_program({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Varnel$"}, "").status == 0;
}

class SettingsPage : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = varnel::testing::free_loopback_port();
        ASSERT_NE(port_, 0);
        varnel_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{VARNEL_PROGRAM}, dir_.path() / "varnel.log",
            std::map<std::string, std::optional<std::string>>{{"VARNEL_LOG", "info"},
                                               {"QTWEBENGINE_REMOTE_DEBUGGING", "127.0.0.1:" + std::to_string(port_)}});
        ASSERT_TRUE(log_shows("Registered shortcut ctrl+alt+6 for base64_encode_text")) << log();
    }

    std::string log() { return varnel_->output(); }
    bool log_shows(const std::string& text) {
        return wait_until([&] { return log().find(text) != std::string::npos; }, 60s);
    }
    void open_settings() {
        ChildProcess link({VARNEL_PROGRAM, "varnel://app/settings"}, dir_.path() / "link.log");
        ASSERT_EQ(link.wait_exit(30s), 0) << link.output();
        ASSERT_TRUE(wait_until(settings_window_visible, 30s)) << log();
    }
    void open_page() {
        open_settings();
        ASSERT_TRUE(page_.connect(port_, "varnel-ui://app/", 60s)) << log();
        ASSERT_TRUE(page_.wait_for("document.getElementById('root')?.childElementCount > 0", 60s)) << log();
    }
    nlohmann::json value_of(const std::string& expression) {
        auto result = page_.evaluate(expression);
        EXPECT_TRUE(result.ok) << expression << ": " << result.error;
        return result.value;
    }

    // No window manager: the test gives the window the keyboard focus itself.
    void focus_settings_window() {
        auto found = run_program({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Varnel$"}, "");
        ASSERT_EQ(found.status, 0);
        const std::string window = found.out.substr(0, found.out.find('\n'));
        ASSERT_EQ(run_program({"/usr/bin/xdotool", "windowfocus", "--sync", window}, "").status, 0);
        ASSERT_EQ(run_program({"/usr/bin/xdotool", "mousemove", "--window", window, "--sync", "5", "5", "click", "1"}, "")
                      .status, 0);
    }
    static constexpr const char* kRecording =
        "[...document.querySelectorAll('.modal button')].some(b => b.textContent.trim() === 'Recording...')";
    // Opens the pack sections, the Markdown -> HTML row's dialog, and starts recording.
    void record_in_markdown_dialog() {
        ASSERT_TRUE(page_.wait_for("document.querySelector('.pack-header') !== null", 30s)) << log();
        value_of("document.querySelectorAll('.pack-header[aria-expanded=\"false\"]').forEach(h => h.click()), true");
        const std::string row = "document.querySelector('[data-transform-id=\"markdown_to_html\"]')";
        ASSERT_TRUE(page_.wait_for(row + " !== null", 30s)) << log();
        ASSERT_TRUE(page_.click(row + ".querySelector('.col-actions button')"));
        ASSERT_TRUE(page_.wait_for("document.querySelector('.modal')?.innerText.includes('Markdown \\u2192 HTML')", 20s))
            << value_of("document.querySelector('.modal')?.innerText ?? 'no dialog'");
        // A click the engine places while the dialog is still settling can miss the
        // button; the tests are about the keys, so the click is repeated until it lands.
        bool recording = false;
        for (int attempt = 0; attempt < 3 && !recording; ++attempt) {
            page_.click("[...document.querySelectorAll('.modal button')]"
                        ".find(b => b.textContent.trim() === 'Record New Hotkey')");
            recording = page_.wait_for(kRecording, 10s);
        }
        ASSERT_TRUE(recording) << value_of("document.querySelector('.modal')?.innerText ?? 'no dialog'") << log();
    }

    TempDir dir_;
    int port_ = 0;
    std::unique_ptr<ChildProcess> varnel_;
    DevTools page_;
};

// What a rejected call hands to the page: the type and the text.
constexpr std::string_view kSettle =
    ".then(value => ({resolved: value}), error => ({type: typeof error, text: error}))";

TEST_F(SettingsPage, StartsOnFirstShowAndAnswersThroughTheBridge) {
    EXPECT_EQ(engine_processes(varnel_->pid()), 0) << "the engine started before the window was shown";
    EXPECT_EQ(web_engine_mapped(varnel_->pid()), std::set<std::string>{}) << "the idle tray maps the web engine";
    open_page();
    EXPECT_GT(engine_processes(varnel_->pid()), 0) << log();
    EXPECT_EQ(web_engine_mapped(varnel_->pid()),
              (std::set<std::string>{"libQt6WebEngineCore", "libQt6WebEngineWidgets", "libQt6WebChannel",
                                     "libQt6QuickWidgets", "varnel-webhost.so"}));

    if (VARNEL_REAL_PAGE) {
        // The first view's load was made before the channel was up: it was queued and answered.
        EXPECT_TRUE(page_.wait_for("document.querySelector('.loading') === null", 30s));
        EXPECT_EQ(value_of("document.body.textContent.includes('Failed')"), false);
    }
    EXPECT_EQ(value_of("window.varnel.invoke('get_version', {})"), "0.1.0");
    EXPECT_EQ(value_of("window.varnel.invoke('plugin:clipboard-manager|read_image', {})" + std::string(kSettle)),
              (nlohmann::json{{"type", "string"}, {"text", "Command plugin:clipboard-manager|read_image not allowed by ACL"}}));
    EXPECT_EQ(value_of("window.varnel.invoke('no_such_command', {})" + std::string(kSettle)),
              (nlohmann::json{{"type", "string"}, {"text", "Command no_such_command not found"}}));
    EXPECT_EQ(value_of("window.varnel.invoke('plugin:autostart|is_enabled', {})"), false);
    EXPECT_EQ(value_of("window.varnel.invoke('get_settings', {}).then(s => typeof s.show_notifications)"), "boolean");

    // The policy is the head's first element and carries the bundle's hash.
    auto meta = value_of("[document.head.firstElementChild.httpEquiv, document.head.firstElementChild.content]");
    ASSERT_TRUE(meta.is_array());
    EXPECT_EQ(meta[0], "Content-Security-Policy");
    EXPECT_TRUE(meta[1].get<std::string>().starts_with("default-src 'self'; script-src 'self' 'sha256-")) << meta[1];

    // An inline script is refused by the policy and never runs.
    auto probe = value_of(R"JS(new Promise(resolve => {
        window.__probe = 0;
        document.addEventListener('securitypolicyviolation',
            e => resolve({directive: e.violatedDirective, ran: window.__probe}), {once: true});
        const script = document.createElement('script');
        script.textContent = 'window.__probe = 1';
        document.body.appendChild(script);
        setTimeout(() => resolve({directive: null, ran: window.__probe}), 5000);
    }))JS");
    EXPECT_EQ(probe["ran"], 0);
    EXPECT_TRUE(probe["directive"].is_string() && probe["directive"].get<std::string>().starts_with("script-src")) << probe;

    // The window keeps its own title.
    EXPECT_TRUE(settings_window_visible());
}

TEST_F(SettingsPage, StaysOnItsOriginAndLivesAcrossHideAndShow) {
    open_page();
    EXPECT_EQ(value_of("window.__kept = 42; window.open('https://example.com/') === null"), true);
    for (const char* target : {"file:///etc/hostname", "https://example.com/", "varnel://app/settings"}) {
        (void)page_.evaluate(std::string("location.href = '") + target + "'; true");
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(value_of("location.origin + '|' + window.__kept"), "varnel-ui://app|42") << target;
    }
    // An about: document is not asked about; the window returns to the page.
    (void)page_.evaluate("location.href = 'about:blank'; true");
    EXPECT_TRUE(page_.wait_for("location.origin === 'varnel-ui://app' && document.getElementById('root')?.childElementCount > 0", 30s));
    EXPECT_EQ(value_of("window.varnel.invoke('plugin:app|version', {})"), "0.1.0");

    // Closing hides the window; showing it again finds the same page.
    EXPECT_EQ(value_of("window.__kept = 42"), 42);
    ASSERT_TRUE(close_settings_window());
    EXPECT_TRUE(wait_until([] { return !settings_window_visible(); }, 20s));
    open_settings();
    EXPECT_EQ(value_of("window.__kept"), 42) << "the page was loaded again";
}

// The settings page's switch, clicked in the real window, reaches config.json.
TEST_F(SettingsPage, ShowNotificationsSwitchChangesTheConfiguration) {
    if (!VARNEL_REAL_PAGE) GTEST_SKIP() << "built without the settings page";
    fs::path config = fs::path(std::getenv("XDG_CONFIG_HOME")) / "Varnel" / "config.json";
    auto show_notifications = [&]() -> nlohmann::json {
        std::ifstream in(config);
        auto json = nlohmann::json::parse(in, nullptr, false);
        if (!json.is_object() || !json.contains("global")) return nullptr;
        return json["global"].value("show_notifications", nlohmann::json());
    };
    open_page();
    ASSERT_EQ(show_notifications(), true) << "the defaults show notifications";

    ASSERT_TRUE(page_.click("[...document.querySelectorAll('button')].find(b => b.textContent.trim() === 'Settings')"));
    ASSERT_TRUE(page_.wait_for("document.getElementById('setting-show-notifications')?.checked === true", 30s));
    ASSERT_TRUE(page_.click("document.getElementById('setting-show-notifications').closest('label')"));
    EXPECT_TRUE(wait_until([&] { return show_notifications() == false; }, 20s)) << log();
    EXPECT_TRUE(page_.wait_for("document.getElementById('setting-show-notifications').checked === false", 20s));

    ASSERT_TRUE(page_.click("document.getElementById('setting-show-notifications').closest('label')"));
    EXPECT_TRUE(wait_until([&] { return show_notifications() == true; }, 20s)) << log();
}

// A hotkey set in the page's dialog: once saved, the new key runs its transform.
TEST_F(SettingsPage, HotkeySetInTheDialogFiresItsTransform) {
    if (!VARNEL_REAL_PAGE) GTEST_SKIP() << "built without the settings page";
    open_page();
    ASSERT_NO_FATAL_FAILURE(record_in_markdown_dialog());
    value_of("window.dispatchEvent(new KeyboardEvent('keydown', "
             "{key: 'F9', ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true})), true");
    const std::string save = "[...document.querySelectorAll('.modal button')].find(b => b.textContent.trim() === 'Save')";
    ASSERT_TRUE(page_.wait_for(save + "?.disabled === false", 20s)) << log();
    ASSERT_TRUE(page_.click(save));
    ASSERT_TRUE(page_.wait_for("document.querySelector('.modal') === null", 20s)) << log();

    // The new key, pressed as a user would, renders the clipboard's Markdown.
    auto fired = wait_until([] {
        run_program({"/bin/sh", "-c", "/usr/bin/xclip -selection clipboard -i >/dev/null 2>&1"}, "**hi**");
        run_program({"/usr/bin/xdotool", "key", "--clearmodifiers", "ctrl+shift+F9"}, "");
        for (int i = 0; i < 20; ++i) {
            auto out = run_program({"/usr/bin/xclip", "-selection", "clipboard", "-o"}, "").out;
            if (out.find("<strong>hi</strong>") != std::string::npos) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }, 30s);
    EXPECT_TRUE(fired) << log();
}

std::string fmt_hex(unsigned long pixel) {
    char text[16];
    std::snprintf(text, sizeof text, "#%06lx", pixel);
    return text;
}

// How often `text` is in the program's log so far.
int occurrences(const std::string& log, const std::string& text) {
    int count = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
}

std::string clipboard_text() { return run_program({"/usr/bin/xclip", "-selection", "clipboard", "-o"}, "").out; }
void set_clipboard(const std::string& text) {
    run_program({"/bin/sh", "-c", "/usr/bin/xclip -selection clipboard -i >/dev/null 2>&1"}, text);
}

// While the page records a hotkey, Varnel's own hotkeys are suspended: the keys
// reach the page and nothing runs. A "false", a lease the page stops renewing and
// a reload each bring them back.
TEST_F(SettingsPage, HotkeyRecordingSuspendsTheGlobalHotkeys) {
    open_page();
    ASSERT_NO_FATAL_FAILURE(focus_settings_window());
    const std::string keys_seen = "(window.__keys ?? []).filter(k => k === 'ctrl+alt+6').length";
    const std::string listen =
        "window.__keys = []; addEventListener('keydown', e => window.__keys.push("
        "(e.ctrlKey ? 'ctrl+' : '') + (e.altKey ? 'alt+' : '') + e.key), true); true";
    const std::string suspended = "Global shortcuts suspended";
    // The bridge logs why it resumed the hotkeys. A slow page may renew after its
    // lease ran out and so start a new suspension: the checks count the reasons,
    // not the suspensions.
    const std::string page_suspended = "Global hotkeys suspended while the settings page records";
    auto resumed_by = [&](const std::string& why) { return occurrences(log(), "Global hotkeys resumed: " + why); };
    const std::string ended = "the settings page ended its hotkey recording";
    const std::string expired = "the settings page stopped renewing its hotkey recording";
    const std::string reloaded = "the settings page loads again";
    const std::string closed = "the settings window closed";
    auto suspension_starts = [&](auto&& start) {
        int before = occurrences(log(), page_suspended);
        start();
        return wait_until([&] { return occurrences(log(), page_suspended) > before; }, 20s);
    };

    auto hotkey_fires = [&] {
        set_clipboard("abc");
        return wait_until([] {
            run_program({"/usr/bin/xdotool", "key", "ctrl+alt+6"}, "");
            return wait_until([] { return clipboard_text() == "YWJj"; }, 2s);
        }, 30s);
    };
    ASSERT_TRUE(hotkey_fires()) << log();
    EXPECT_EQ(value_of("typeof window.varnel.hotkeyRecording + '|' + window.varnel.hotkeyRecording(true)"),
              "function|undefined");
    ASSERT_TRUE(log_shows(suspended)) << log();

    // Suspended (kept so by renewals, as the page does): the key is the page's.
    value_of("window.__renew = setInterval(() => window.varnel.hotkeyRecording(true), 500); " + listen);
    set_clipboard("abc");
    int presses_before = occurrences(log(), "Hotkey pressed for transform");
    bool reached = wait_until([&] {
        run_program({"/usr/bin/xdotool", "key", "ctrl+alt+6"}, "");
        return page_.wait_for(keys_seen + " > 0", 2s);
    }, 30s);
    EXPECT_TRUE(reached) << value_of("JSON.stringify(window.__keys)") << log();
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(clipboard_text(), "abc");
    EXPECT_EQ(occurrences(log(), "Hotkey pressed for transform"), presses_before) << log();

    // Ended by the page (after a last renewal, in case a late one let the lease run out).
    value_of("clearInterval(window.__renew); window.varnel.hotkeyRecording(true); "
             "window.varnel.hotkeyRecording(false); true");
    EXPECT_TRUE(wait_until([&] { return resumed_by(ended) == 1; }, 20s)) << log();
    EXPECT_TRUE(hotkey_fires()) << log();

    // Not renewed: the lease runs out.
    int expiries = resumed_by(expired);
    EXPECT_TRUE(suspension_starts([&] { value_of("window.varnel.hotkeyRecording(true); true"); })) << log();
    EXPECT_TRUE(wait_until([&] { return resumed_by(expired) == expiries + 1; }, 30s)) << log();
    EXPECT_TRUE(hotkey_fires()) << log();

    // A reload ends it at once, not the lease: the page renews in the same turn as
    // it reloads, so that a lease can only run out before the reload on a renewal
    // that came late, and the reload's own reason is logged.
    EXPECT_TRUE(suspension_starts([&] {
        value_of("window.__renew = setInterval(() => window.varnel.hotkeyRecording(true), 500); true");
    })) << log();
    (void)page_.evaluate("window.varnel.hotkeyRecording(true); location.reload(); true");
    EXPECT_TRUE(wait_until([&] { return resumed_by(reloaded) == 1; }, 30s)) << log();
    EXPECT_TRUE(hotkey_fires()) << log();

    // Hiding the window ends it too, and a hidden page cannot start it again.
    ASSERT_TRUE(page_.wait_for("document.getElementById('root')?.childElementCount > 0", 60s));
    EXPECT_TRUE(suspension_starts([&] {
        value_of("window.__renew = setInterval(() => window.varnel.hotkeyRecording(true), 500); true");
    })) << log();
    value_of("window.varnel.hotkeyRecording(true); true");
    ASSERT_TRUE(close_settings_window());
    EXPECT_TRUE(wait_until([&] { return resumed_by(closed) == 1; }, 30s)) << log();
    int suspensions = occurrences(log(), page_suspended);
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(occurrences(log(), page_suspended), suspensions) << log();
}

// The dialog itself: while it records, another transform's hotkey is an ordinary
// key press for it, nothing runs and the clipboard stays; Cancel gives the key back.
TEST_F(SettingsPage, RecordingInTheDialogTakesAnotherTransformsHotkey) {
    if (!VARNEL_REAL_PAGE) GTEST_SKIP() << "built without the settings page";
    open_page();
    ASSERT_NO_FATAL_FAILURE(focus_settings_window());
    ASSERT_NO_FATAL_FAILURE(record_in_markdown_dialog());
    ASSERT_TRUE(log_shows("Global shortcuts suspended")) << log();

    // Ctrl+Alt+6 is Base64's own hotkey: pressed as a user would, it reaches the dialog.
    set_clipboard("abc");
    int presses_before = occurrences(log(), "Hotkey pressed for transform");
    run_program({"/usr/bin/xdotool", "key", "ctrl+alt+6"}, "");
    const std::string save = "[...document.querySelectorAll('.modal button')].find(b => b.textContent.trim() === 'Save')";
    EXPECT_TRUE(page_.wait_for(std::string("!(") + kRecording + ") && " + save + "?.disabled === false", 20s))
        << value_of("document.querySelector('.modal')?.innerText ?? 'no dialog'") << log();
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(clipboard_text(), "abc");
    EXPECT_EQ(occurrences(log(), "Hotkey pressed for transform"), presses_before) << log();

    ASSERT_TRUE(page_.click("[...document.querySelectorAll('.modal button')].find(b => b.textContent.trim() === 'Cancel')"));
    ASSERT_TRUE(page_.wait_for("document.querySelector('.modal') === null", 20s)) << log();
    EXPECT_TRUE(wait_until([&] { return occurrences(log(), "Global shortcuts resumed") >= 1; }, 20s)) << log();
    EXPECT_TRUE(wait_until([] {
        set_clipboard("abc");
        run_program({"/usr/bin/xdotool", "key", "ctrl+alt+6"}, "");
        return wait_until([] { return clipboard_text() == "YWJj"; }, 2s);
    }, 30s)) << log();
}

// Quitting while the page records: the window outlives the services, and its
// bridge's last resume must not reach a service that has ended.
TEST_F(SettingsPage, QuitWhileRecordingEndsCleanly) {
    open_page();
    value_of("window.varnel.hotkeyRecording(true); true");
    ASSERT_TRUE(log_shows("Global shortcuts suspended")) << log();
    ASSERT_EQ(kill(varnel_->pid(), SIGTERM), 0);
    EXPECT_EQ(varnel_->wait_exit(60s), 0) << log();
}

// The Advanced rows' "Open": the desktop's handler for folders (a recording
// script here) starts with the folder; other file: URLs never reach it.
TEST_F(SettingsPage, OpenHandsTheProgramsFoldersToTheFileManager) {
    const fs::path data = std::getenv("XDG_DATA_HOME");
    const fs::path record = dir_.path() / "opened.txt";
    const fs::path script = dir_.path() / "file-manager";
    fs::create_directories(data / "applications");
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << record.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    std::ofstream(data / "applications" / "recording-files.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recording Files\nExec=" << script.string()
        << " %u\nMimeType=inode/directory;\n";
    std::ofstream(data / "applications" / "mimeapps.list")
        << "[Default Applications]\ninode/directory=recording-files.desktop\n";
    auto opened = [&] {
        std::ifstream in(record);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    open_page();
    const fs::path config = fs::path(std::getenv("XDG_CONFIG_HOME")) / "Varnel";
    const std::string resolve = "window.varnel.invoke('plugin:path|resolve_directory', {directory: '";
    ASSERT_EQ(value_of(resolve + "config'})"), config.string()) << log();
    EXPECT_EQ(value_of(resolve + "plugins'})"), (config / "plugins").string());
    EXPECT_EQ(value_of(resolve + "home'})"), std::getenv("HOME"));
    EXPECT_EQ(value_of(resolve + "cache'})" + std::string(kSettle))["type"], "string");

    // The page's URL: each segment percent-encoded, ending in "/".
    EXPECT_EQ(value_of("(async () => { const folder = await " + resolve + "plugins'});"
                       "return window.varnel.invoke('plugin:shell|open', {path: 'file://' + "
                       "folder.split('/').map(encodeURIComponent).join('/') + '/'}); })()"),
              nullptr);
    EXPECT_TRUE(wait_until([&] { return opened().find((config / "plugins").string()) != std::string::npos; }, 30s))
        << opened() << log();

    auto refused = value_of("window.varnel.invoke('plugin:shell|open', {path: 'file:///etc/'})" + std::string(kSettle));
    EXPECT_EQ(refused["type"], "string") << refused;
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(opened().find("/etc"), std::string::npos) << opened();
}

// The desktop portal's scheme reaches the page's prefers-color-scheme, at the
// start and when the desktop switches while the window is shown; the body then
// paints the scheme's background.
TEST_F(SettingsPage, PageFollowsTheDesktopsColourScheme) {
    ChildProcess portal({PORTAL_STUB, "1"}, dir_.path() / "portal.log");
    ASSERT_TRUE(wait_until([&] { return portal.output().find("portal ready") != std::string::npos; }, 30s))
        << portal.output();
    auto switch_to = [](int value) {
        return run_program({"/usr/bin/dbus-send", "--session", "--type=method_call",
                            "--dest=org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                            "org.freedesktop.portal.Settings.Set", "uint32:" + std::to_string(value)},
                           "")
                   .status == 0;
    };
    const std::string dark = "matchMedia('(prefers-color-scheme: dark)').matches";
    open_page();
    EXPECT_EQ(value_of(dark), true) << log();
    if (VARNEL_REAL_PAGE) EXPECT_EQ(value_of("getComputedStyle(document.body).backgroundColor"), "rgb(2, 6, 23)");

    ASSERT_TRUE(switch_to(2));
    EXPECT_TRUE(page_.wait_for(dark + " === false", 30s)) << log();
    if (VARNEL_REAL_PAGE) {
        EXPECT_TRUE(page_.wait_for("getComputedStyle(document.body).backgroundColor === 'rgb(248, 250, 252)'", 10s));
    }
    ASSERT_TRUE(switch_to(1));
    EXPECT_TRUE(page_.wait_for(dark, 30s)) << log();
}

TEST_F(SettingsPage, LightDesktopStartsTheLightPage) {
    ChildProcess portal({PORTAL_STUB, "2"}, dir_.path() / "portal.log");
    ASSERT_TRUE(wait_until([&] { return portal.output().find("portal ready") != std::string::npos; }, 30s))
        << portal.output();
    open_page();
    EXPECT_EQ(value_of("matchMedia('(prefers-color-scheme: light)').matches"), true) << log();
}

// The window's pixels from the moment it maps until the page has drawn: each
// grab's sample is the dark page's background (the body's or the side bar's),
// never a black or white frame.
TEST_F(SettingsPage, FirstShowPaintsThePagesBackgroundFromTheFirstFrame) {
    if (!VARNEL_REAL_PAGE) GTEST_SKIP() << "built without the settings page";
    ChildProcess link({VARNEL_PROGRAM, "varnel://app/settings"}, dir_.path() / "link.log");
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // The window may come and go under the search (the engine's own windows): no grab of it is fatal.
    auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    std::set<unsigned long> seen;
    std::string sequence;  // each change of colour, after the mapping
    unsigned long last = 1u << 24;
    int grabs = 0;
    Window window = 0;
    auto deadline = std::chrono::steady_clock::now() + 40s;
    std::optional<std::chrono::steady_clock::time_point> mapped;
    while (std::chrono::steady_clock::now() < deadline && (!mapped || std::chrono::steady_clock::now() < *mapped + 8s)) {
        XWindowAttributes attributes{};
        if (window == 0 || XGetWindowAttributes(display, window, &attributes) == 0) {
            auto found = run_program({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Varnel$"}, "");
            window = found.status == 0 ? std::stoul(found.out) : 0;
            continue;
        }
        if (attributes.map_state == IsViewable) {
            if (!mapped) mapped = std::chrono::steady_clock::now();
            // Inside the window, away from the page's text and its scroll bar: near the bottom right corner.
            XImage* image =
                XGetImage(display, window, attributes.width - 40, attributes.height - 4, 1, 1, AllPlanes, ZPixmap);
            if (image != nullptr) {
                unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
                seen.insert(pixel);
                if (pixel != last) {
                    last = pixel;
                    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *mapped);
                    sequence += fmt_hex(pixel) + "@" + std::to_string(ms.count()) + "ms ";
                }
                XDestroyImage(image);
                ++grabs;
            }
        }
        std::this_thread::sleep_for(10ms);
    }
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    ASSERT_GT(grabs, 0) << log();
    for (unsigned long pixel : seen) {
        EXPECT_TRUE(pixel == 0x020617 || pixel == 0x0b1120) << sequence;
    }
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

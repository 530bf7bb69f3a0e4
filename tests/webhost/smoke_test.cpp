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
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/run_tool.h"
#include "devtools_client.h"
#include "main/child_process.h"
#include "platform/desktop_test_support.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>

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
    open_page();
    EXPECT_GT(engine_processes(varnel_->pid()), 0);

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
    // The pack sections start collapsed: open them all.
    ASSERT_TRUE(page_.wait_for("document.querySelector('.pack-header') !== null", 30s)) << log();
    value_of("document.querySelectorAll('.pack-header[aria-expanded=\"false\"]').forEach(h => h.click()), true");
    const std::string row = "document.querySelector('[data-transform-id=\"markdown_to_html\"]')";
    ASSERT_TRUE(page_.wait_for(row + " !== null", 30s)) << log();
    ASSERT_TRUE(page_.click(row + ".querySelector('.col-actions button')"));
    ASSERT_TRUE(page_.wait_for("document.querySelector('.modal')?.innerText.includes('Markdown \\u2192 HTML')", 20s))
        << value_of("document.querySelector('.modal')?.innerText ?? 'no dialog'");
    // A click the engine places while the dialog is still settling can miss the
    // button; the test is about the key, so the click is repeated until it lands.
    const std::string is_recording =
        "[...document.querySelectorAll('.modal button')].some(b => b.textContent.trim() === 'Recording...')";
    bool recording = false;
    for (int attempt = 0; attempt < 3 && !recording; ++attempt) {
        page_.click("[...document.querySelectorAll('.modal button')]"
                    ".find(b => b.textContent.trim() === 'Record New Hotkey')");
        recording = page_.wait_for(is_recording, 10s);
    }
    ASSERT_TRUE(recording) << value_of("document.querySelector('.modal')?.innerText ?? 'no dialog'") << log();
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

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

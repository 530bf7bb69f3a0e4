/*
 * Runs setup_app on a FakeApp and checks what it leaves behind: log records, registered shortcuts,
 * tray, main window, deep link handler and exit codes. Each test first prepares the temporary
 * configuration home and the fakes, then calls setup_app once, because the hook meets both while
 * it runs. After that the tests act as the desktop would, by pressing a shortcut, triggering a
 * menu entry or delivering a link, and read the effect from the fakes. FakeApp is declared after
 * the home and the log capture, so it is torn down before them.
 */
#include "main/setup.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <algorithm>
#include <filesystem>

#include "app_core/app_core.h"
#include "common/log_capture.h"
#include "common/temp_config.h"
#include "config/config_json.h"
#include "hotkeys/combo.h"
#include "main_fakes.h"
#include "platform/shortcut_keys.h"
#include "transforms/catalogue.h"

using namespace varnel::main;
using namespace varnel::shell;
namespace vt = varnel::testing;
using Strings = std::vector<std::string>;

namespace {

// The parse result is dereferenced unchecked, so this takes only hotkeys that parse, such as the
// default bindings.
std::string canonical(const std::string& hotkey) { return varnel::hotkeys::parse_hotkey(hotkey)->to_canonical_string(); }

// Writes config.json with the given hotkey entries (null: no hotkey).
void write_hotkeys(const vt::TempConfigHome& home, const std::map<std::string, std::optional<std::string>>& hotkeys) {
    // Ids left out of the map keep their default hotkey: a later test lists three others and still
    // finds base64_encode_text on Ctrl+Alt+6.
    varnel::config::AppConfig config;
    for (const auto& [id, hotkey] : hotkeys) config.transforms[id] = {true, hotkey};
    home.write("config.json", varnel::config::config_file_text(config));
}

// Gives the position of the first line with the prefix, or -1 when there is none.
long index_of(const Strings& lines, std::string_view prefix) {
    auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
    return it == lines.end() ? -1 : static_cast<long>(it - lines.begin());
}

}  // namespace

// Covers a whole start with no config file, then drives the tray, the window and a deep link in
// one sequence; later steps rely on the visibility the earlier ones left.
TEST(SetupHook, PutsTheProgramTogetherInItsOrder) {
    vt::TempConfigHome home;
    vt::LogCapture logs;
    vt::FakeApp app;
    // A FakeWindow starts hidden, so it is shown first; otherwise the later check that setup hid
    // it would prove nothing.
    app.main_window().show();
    ASSERT_TRUE(setup_app(app.handle()));

    // The records of the hook, in order, around the core's own.
    auto all = logs.records();
    Strings lines;
    for (const auto& r : all) lines.push_back(r.target + ": " + r.message);
    // One tray record, saying what happened: created, or no tray host to show it.
    const char* created = "varnel: System tray created successfully";
    const char* no_host = "varnel: No system tray is running; the tray icon is not shown";
    // Whether a tray host runs depends on the machine, so the expected record is picked here and
    // the other one must be absent.
    bool host = TrayIcon::host_available();
    EXPECT_EQ(index_of(lines, host ? no_host : created), -1) << ::testing::PrintToString(lines);
    std::vector<long> order = {index_of(lines, "varnel: Initializing Varnel..."),
                               index_of(lines, "varnel::config: No config file found"),
                               index_of(lines, "varnel: Loaded "),
                               index_of(lines, host ? created : no_host),
                               index_of(lines, "varnel: Notification permission state: Granted"),
                               index_of(lines, "varnel: Registered shortcut ")};
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << ::testing::PrintToString(lines);
    // A missing record counts as -1, which still sorts correctly at the front, so the order check
    // alone could miss it.
    EXPECT_EQ(std::count(order.begin(), order.end(), -1), 0) << ::testing::PrintToString(lines);

    // Every binding of the hotkey manager, registered in canonical form.
    const auto& core = app.handle().state();
    ASSERT_TRUE(core);
    Strings expected, logged;
    // The manager holds hotkeys as the user writes them, while the shortcut service lists
    // canonical text, so each is converted before comparing.
    for (const auto& [hotkey, id] : core->hotkey_manager->bindings()) {
        expected.push_back(canonical(hotkey));
        logged.push_back("Registered shortcut " + canonical(hotkey) + " for " + id);
    }
    auto registered = app.shortcuts->registered();
    std::sort(expected.begin(), expected.end());
    std::sort(registered.begin(), registered.end());
    EXPECT_EQ(registered, expected);
    // Guards against two empty lists comparing equal.
    EXPECT_GT(registered.size(), 10u);
    for (const auto& line : logged) EXPECT_TRUE(logs.contains(line)) << line;
    EXPECT_TRUE(logs.contains("Loaded " + std::to_string(core->transform_registry->count()) + " transforms"));

    // The tray: tooltip, three entries, a menu on the left click too.
    auto* tray = dynamic_cast<TrayIcon*>(app.handle().tray());
    // The handle gives the tray by its base type; a null here means no tray or one of another
    // type, and the lines below dereference it.
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->icon().toolTip(), "Varnel - Clipboard Transformer");
    auto actions = tray->menu().actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "Settings...");
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "Quit Varnel");
    // Emitting the signal directly stands for a left click, so this works without a tray host too.
    emit tray->icon().activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(tray->menu().isVisible());
    tray->menu().hide();

    // Window "main": hidden, and its close button hides it.
    EXPECT_FALSE(app.main_window().is_visible());
    actions[0]->trigger();
    EXPECT_TRUE(app.main_window().is_visible());
    // The answer true means the handler refused the close; the window must be hidden instead.
    EXPECT_TRUE(app.main_window().send(WindowEvent::Kind::CloseRequested));
    EXPECT_FALSE(app.main_window().is_visible());

    // Deep links reach their handler; the quit entry ends with status 0.
    ASSERT_TRUE(app.deep_links->deliver("[\"varnel://app/settings\"]"));
    // The window was hidden just above, so being visible now is the link's doing.
    EXPECT_TRUE(app.main_window().is_visible());
    actions[2]->trigger();
    // FakeApp records exit requests, so the test goes on and can see that there was exactly one.
    EXPECT_EQ(app.exit_codes, std::vector<int>{0});
}

TEST(SetupHook, APressOfARegisteredShortcutRunsTheHotkeyPipeline) {
    vt::TempConfigHome home;
    vt::FakeApp app;
    app.clipboard->text = "hello";
    ASSERT_TRUE(setup_app(app.handle()));
    ASSERT_TRUE(app.shortcuts->press(*varnel::platform::parse_shortcut("ctrl+alt+6")));
    // The press hands its work to the task runner; without this wait the clipboard could be read
    // before the write.
    app.wait_for_tasks();
    // The default binding ctrl+alt+6 belongs to base64_encode_text, and "hello" in Base64 is
    // aGVsbG8=.
    EXPECT_EQ(app.clipboard->writes, Strings{"aGVsbG8="});
}

TEST(SetupHook, RefusedAndUnreadableBindingsDoNotStopTheOthers) {
    vt::TempConfigHome home;
    // Three kinds of entry: a key name that is unknown, a combination with no key at all, and a
    // usable one that replaces the default.
    write_hotkeys(home, {{"clean_text", "Ctrl+Foo"}, {"json_to_yaml", "Ctrl+"}, {"html_to_jsx", "Ctrl+Alt+K"}});
    vt::LogCapture logs;
    vt::FakeApp app;
    // Makes the fake service refuse a default binding, so a failure at registration is tested
    // beside the failures at parsing.
    app.shortcuts->taken_by_others = {"ctrl+alt+6"};
    ASSERT_TRUE(setup_app(app.handle()));

    EXPECT_TRUE(logs.contains("Failed to register shortcut ctrl+alt+6: ctrl+alt+6 is already taken by another program"));
    EXPECT_TRUE(logs.contains("Registered shortcut ctrl+alt+k for html_to_jsx"));
    // The two that can never be shortcuts are skipped with one warning each.
    Strings about_them;
    for (const auto& line : logs.messages("varnel")) {
        if (line.find("clean_text") != std::string::npos || line.find("json_to_yaml") != std::string::npos) {
            about_them.push_back(line);
        }
    }
    std::ranges::sort(about_them);  // bindings come in no set order
    // The space after "Ctrl+" sorts before the F of "Ctrl+FOO", which puts the json_to_yaml line
    // first.
    EXPECT_EQ(about_them, (Strings{"Skipped hotkey Ctrl+ for json_to_yaml: Hotkey error: no key after the last '+'; the + key is written Plus",
                                   "Skipped hotkey Ctrl+FOO for clean_text: Hotkey error: 'FOO' is not a key a global hotkey can use"}));
    auto registered = app.shortcuts->registered();
    EXPECT_EQ(std::count(registered.begin(), registered.end(), "ctrl+alt+k"), 1);
    EXPECT_EQ(std::count(registered.begin(), registered.end(), "ctrl+alt+6"), 0);
    // The bindings stay in the hotkey manager.
    EXPECT_EQ(app.handle().state()->hotkey_manager->hotkey_for("clean_text"), "Ctrl+FOO");
    EXPECT_EQ(app.handle().state()->hotkey_manager->hotkey_for("base64_encode_text"), "Ctrl+Alt+6");
}

TEST(SetupHook, NoBindingsMeansNoShortcutRecords) {
    vt::TempConfigHome home;
    std::map<std::string, std::optional<std::string>> none;
    // Each built-in id gets an explicit null, since an id that is merely absent would fall back to
    // its default hotkey.
    for (const auto& info : varnel::transforms::builtin_descriptors()) none[info.id] = std::nullopt;
    write_hotkeys(home, none);
    vt::LogCapture logs;
    vt::FakeApp app;
    ASSERT_TRUE(setup_app(app.handle()));
    EXPECT_TRUE(app.shortcuts->registered().empty());
    // The one word covers both the "Registered shortcut" and the "Failed to register shortcut"
    // records.
    EXPECT_FALSE(logs.contains("shortcut"));
    EXPECT_TRUE(logs.contains("Notification permission state: Granted"));
    EXPECT_NE(app.handle().tray(), nullptr);
}

TEST(SetupHook, WithoutInfoRecordsTheCountIsNotLogged) {
    vt::TempConfigHome home;
    vt::LogCapture logs("warn");
    vt::FakeApp app;
    ASSERT_TRUE(setup_app(app.handle()));
    EXPECT_FALSE(logs.contains("Loaded "));
    EXPECT_FALSE(logs.contains("Initializing"));
}

TEST(SetupHook, UnusableConfigurationIsFatalBeforeAnyTrayOrShortcut) {
    vt::TempConfigHome home;
    // A directory in the file's place makes reading fail with an I/O error, whereas a missing file
    // only means defaults.
    std::filesystem::create_directories(home.config_dir() / "config.json");
    vt::FakeApp app;
    auto setup = setup_app(app.handle());
    ASSERT_FALSE(setup);
    EXPECT_EQ(setup.error().kind, SetupError::Kind::AppState);
    EXPECT_TRUE(setup.error().text.starts_with("Failed to initialize app state: Io(")) << setup.error().text;
    // Tray, shortcuts and state are all still unset, so a failed setup leaves nothing half built.
    EXPECT_EQ(app.handle().tray(), nullptr);
    EXPECT_TRUE(app.shortcuts->registered().empty());
    EXPECT_FALSE(app.handle().state());
}

TEST(SetupHook, MissingMainWindowIsSkippedSilently) {
    vt::TempConfigHome home;
    vt::LogCapture logs;
    vt::FakeApp app;
    app.remove_window("main");
    ASSERT_TRUE(setup_app(app.handle()));
    // Only error records fail the test.
    for (const auto& r : logs.records()) EXPECT_NE(r.level, varnel::log::Level::Error) << r.message;
}

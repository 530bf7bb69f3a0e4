/*
 * Checks that window states survive the trip through the JSON file and through a real QWidget. The
 * store tests save and load in temporary folders, so each begins without a file, and they tell
 * three outcomes apart: a state, nothing saved, and an error. The widget test applies a state and
 * captures it again without showing the window.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <fstream>
#include <sstream>

#include "backends/qt_window_state.h"
#include "desktop_test_support.h"
#include "platform/json_window_state_store.h"

using namespace varnel::platform;
using namespace varnel::testing;
namespace fs = std::filesystem;

namespace {

const WindowState kMain{120, 80, 900, 650, false, true, true, false};

// Folds an error into "nothing saved" after reporting it, so a caller expecting nullopt still
// fails when the file could not be read.
std::optional<WindowState> loaded(JsonWindowStateStore& store, const char* label) {
    auto state = store.load(label);
    EXPECT_TRUE(state) << state.error();
    return state ? *state : std::nullopt;
}

// The temporary stream closes at the end of the statement, so the text is on file before the next
// load.
void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

TEST(JsonWindowStateStore, SavedStatesComeBackPerWindow) {
    TempDir config;
    JsonWindowStateStore store(config.path() / "Varnel" / ".window-state.json");
    EXPECT_EQ(loaded(store, "main"), std::nullopt);  // no file yet

    ASSERT_TRUE(store.save("main", kMain));
    // Every flag is the opposite of kMain's and x is negative, so mixed-up entries or a lost sign
    // would show.
    WindowState other{-10, 0, 300, 200, true, false, false, true};
    ASSERT_TRUE(store.save("other", other));
    WindowState moved = kMain;
    moved.x = 400;
    // The second save under "main" must replace that entry and leave "other" alone.
    ASSERT_TRUE(store.save("main", moved));

    // A new store on the same path, so the states have to come from the file and not from the
    // first store's memory.
    JsonWindowStateStore reopened(store.file());
    EXPECT_EQ(loaded(reopened, "main"), moved);
    EXPECT_EQ(loaded(reopened, "other"), other);
    EXPECT_EQ(loaded(reopened, "absent"), std::nullopt);
}

TEST(JsonWindowStateStore, UnreadableFilesAreErrorsAndTheNextSaveReplacesThem) {
    TempDir config;
    fs::path file = config.path() / ".window-state.json";
    JsonWindowStateStore store(file);
    // A missing field is reported like one of the wrong type: with only "x" present, "y" is "not
    // an integer". Numbers do not pass as booleans, and a width of 0 is out of range.
    const std::pair<const char*, const char*> cases[] = {
        {"not json", "is not valid JSON"},
        {"[1, 2]", "does not hold a JSON object"},
        {R"({"main": {"x": 1}})", "\"y\" is not an integer"},
        {R"({"main": {"x": 1, "y": 2, "width": 0, "height": 5, "maximized": false, "visible": false,
             "decorated": true, "fullscreen": false}})",
         "\"width\" is out of range"},
        {R"({"main": {"x": 1, "y": 2, "width": 9, "height": 5, "maximized": 1, "visible": false,
             "decorated": true, "fullscreen": false}})",
         "\"maximized\" is not a boolean"},
    };
    for (const auto& [text, message] : cases) {
        write_file(file, text);
        // This local hides the helper of the same name inside the loop; the call after the loop is
        // the helper again.
        auto loaded = store.load("main");
        ASSERT_FALSE(loaded) << text;
        EXPECT_NE(loaded.error().find(message), std::string::npos) << loaded.error();
    }
    write_file(file, "not json");
    // Saving must not fail on the damaged file, or one bad file would block every later save.
    ASSERT_TRUE(store.save("main", kMain));
    EXPECT_EQ(loaded(store, "main"), kMain);
}

TEST(JsonWindowStateStore, FileLiesInTheConfigurationFolder) {
    TempDir config;
    ScopedEnv env("XDG_CONFIG_HOME", config.path().c_str());
    auto store = JsonWindowStateStore::for_current_user();
    ASSERT_TRUE(store) << store.error();
    EXPECT_EQ((*store)->file(), config.path() / "Varnel" / ".window-state.json");
}

TEST(QtWindowState, AWindowTakesBackTheStateItHad) {
    QWidget window;
    apply_window_state(window, kMain);
    WindowState captured = capture_window_state(window);
    EXPECT_EQ(captured.x, kMain.x);
    EXPECT_EQ(captured.y, kMain.y);
    EXPECT_EQ(captured.width, kMain.width);
    EXPECT_EQ(captured.height, kMain.height);
    EXPECT_FALSE(captured.maximized);
    EXPECT_FALSE(captured.visible);  // applying never shows the window
    EXPECT_TRUE(captured.decorated);

    // A position no screen shows any more: the size comes back, the place does not.
    QWidget elsewhere;
    // A known starting place, so the check can tell a position left alone (10, 20) from one that
    // was applied, while the size changes to 640 by 480.
    elsewhere.setGeometry(10, 20, 100, 100);
    apply_window_state(elsewhere, WindowState{50000, 50000, 640, 480, false, true, true, false});
    EXPECT_EQ(elsewhere.geometry(), QRect(10, 20, 640, 480));
}

/*
 * Checks loading and saving of the configuration against real files, each test in a temporary
 * configuration home of its own. The cases follow the file through its states: absent, readable,
 * broken, unreadable and impossible to create. In the failing cases the tests also check that what
 * was on disk is still there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/logging.h"
#include "common/files.h"
#include "common/log_capture.h"
#include "common/temp_config.h"
#include "config/config_json.h"
#include "config/paths.h"
#include "config/records.h"

namespace fs = std::filesystem;
using namespace varnel::config;
using varnel::AppError;

using varnel::testing::read_file;
using varnel::testing::fixture_text;

namespace {

// Counts the direct entries of a folder, which shows whether a backup or temporary file was left
// beside the config file.
std::size_t entries_in(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

TEST(ConfigFile, PathIsConfigJsonInTheConfigFolder) {
    varnel::testing::TempConfigHome home;
    EXPECT_EQ(config_file_path().value(), home.config_dir() / "config.json");
}

TEST(ConfigFile, AMissingFileIsCreatedWithTheDefaults) {
    varnel::testing::TempConfigHome home;
    // Overriding the variable is undone by the home's destructor, which restores the value from
    // before the test; the new folders lie under its root and go with it.
    setenv("XDG_CONFIG_HOME", (home.root() / "not" / "yet").c_str(), 1);  // missing parents are created too
    varnel::testing::LogCapture log("debug");
    auto config = AppConfig::load();
    ASSERT_TRUE(config) << config.error().display();
    EXPECT_EQ(*config, AppConfig{});
    fs::path file = home.root() / "not" / "yet" / "Varnel" / "config.json";
    EXPECT_EQ(read_file(file), config_file_text(AppConfig{}));
    EXPECT_EQ(read_file(file).back(), '}');
    EXPECT_EQ(log.messages("varnel::config"),
              (std::vector<std::string>{"No config file found, creating defaults",
                                        "Saved config to \"" + file.string() + "\""}));
    // LogCapture replaces the filter but its destructor removes just the callback, so the filter
    // is set again from the environment here.
    varnel::log::init_from_env();
}

TEST(ConfigFile, AnExistingFileIsReadAndNotRewritten) {
    varnel::testing::TempConfigHome home;
    // The spacing, the unknown key and the final newline would not survive a rewrite, so comparing
    // the bytes shows whether load saved anything.
    const std::string text = "{\"version\": 7, \"extra\": true,\n \"transforms\": {\"t\": {\"enabled\": false}}}\n";
    fs::path file = home.write("config.json", text);
    varnel::testing::LogCapture log("debug");
    auto config = AppConfig::load();
    ASSERT_TRUE(config) << config.error().display();
    EXPECT_EQ(config->version, 7u);
    EXPECT_FALSE(config->transforms.at("t").enabled);
    EXPECT_EQ(read_file(file), text);  // unknown keys stay until the first save
    // Must come before the save below, which logs a record of its own.
    EXPECT_TRUE(log.messages("varnel::config").empty());
    varnel::log::init_from_env();

    ASSERT_TRUE(config->save());
    EXPECT_EQ(parse_app_config(read_file(file)).value(), *config);
    EXPECT_EQ(read_file(file).find("extra"), std::string::npos);
}

TEST(ConfigFile, ABrokenFileStopsTheLoadAndIsLeftAsItIs) {
    struct Case {
        std::string name;
        std::string bytes;
        AppError::Kind kind;
        std::string error;
    };
    const std::string full = config_file_text(AppConfig{});
    const Case cases[] = {
        {"truncated", full.substr(0, 60), AppError::Kind::Json,
         "JSON error: unexpected end of text, expected a string key at line 5 column 4"},
        {"duplicated", "{\"version\": 1, \"version\": 2}", AppError::Kind::Json,
         "JSON error: duplicate field `version` at line 1 column 16"},
        {"not UTF-8", "{\"extra\": \"caf\xE9\"}", AppError::Kind::Io, "IO error: file is not valid UTF-8"},
        {"empty", "", AppError::Kind::Json, "JSON error: empty text, expected a JSON value at line 1 column 1"},
        {"byte-order mark", "\xEF\xBB\xBF{}", AppError::Kind::Json,
         "JSON error: byte-order mark before the JSON value at line 1 column 1"},
        {"wrong type", "{\"global\": {\"auto_paste\": \"yes\"}}", AppError::Kind::Json,
         "JSON error: invalid type: string \"yes\", expected a boolean at line 1 column 27"},
    };
    for (const auto& c : cases) {
        varnel::testing::TempConfigHome home;
        fs::path file = home.write("config.json", c.bytes);
        auto config = AppConfig::load();
        ASSERT_FALSE(config) << c.name;
        EXPECT_EQ(config.error().kind(), c.kind) << c.name;
        EXPECT_EQ(config.error().display(), c.error) << c.name;
        EXPECT_EQ(read_file(file), c.bytes) << c.name;
        EXPECT_EQ(entries_in(home.config_dir()), 1u) << c.name;
    }
}

TEST(ConfigFile, AnUnreadableFileStopsTheLoad) {
    varnel::testing::TempConfigHome home;
    // A folder in the file's place fails to read even for root, whom permission bits would not
    // stop.
    fs::create_directories(home.config_dir() / "config.json");
    auto config = AppConfig::load();
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error().display(), "IO error: Is a directory (os error 21)");
    EXPECT_TRUE(fs::is_directory(home.config_dir() / "config.json"));
}

TEST(ConfigFile, SaveFailuresAreIoErrors) {
    varnel::testing::TempConfigHome home;
    // A file where the folder goes: the folder cannot be created, and so the
    // defaults of a first start cannot be saved either.
    std::ofstream(home.config_dir()) << "not a folder";
    // The unnamed stream above is closed at the end of its statement, so its text is on disk
    // before save runs.
    auto saved = AppConfig{}.save();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind(), AppError::Kind::Io);
    auto loaded = AppConfig::load();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind(), AppError::Kind::Io);
    EXPECT_EQ(read_file(home.config_dir()), "not a folder");
}

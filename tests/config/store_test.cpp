/*
 * Exercises saving the configuration to a real config.json in a temporary folder. The store tests
 * make a change through ConfigStore and then compare its memory with the file parsed afresh, also
 * after a failed save and after changes from several threads. The last test works without the
 * store: it kills processes that call AppConfig::save() in a loop and checks that the file still
 * parses. In each test the temporary home must exist before the first open or save.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "common/files.h"
#include "common/temp_config.h"
#include "config/config_json.h"
#include "config/store.h"
#include "formats/json_reader.h"

namespace fs = std::filesystem;
using namespace varnel::config;
using varnel::AppError;

using varnel::testing::read_file;
using varnel::testing::fixture_text;

namespace {

// Parses the file without asking the store, so a comparison shows what reached the disk. A
// value-returning function cannot use ASSERT, so a file that does not parse is recorded as a
// failure and an empty AppConfig is returned.
AppConfig file_record(const varnel::testing::TempConfigHome& home) {
    std::string text = read_file(home.config_dir() / "config.json");
    auto config = parse_app_config(text);
    EXPECT_TRUE(config) << varnel::formats::json_error_text(config.error()) << "\n" << text;
    return config.value_or(AppConfig{});
}

// Answers null after a recorded failure, so callers must assert the pointer before they use it.
std::shared_ptr<ConfigStore> open_store() {
    auto store = ConfigStore::create();
    EXPECT_TRUE(store) << store.error().display();
    return store.value_or(nullptr);
}

}  // namespace

TEST(ConfigStore, SettersChangeMemoryAndFile) {
    varnel::testing::TempConfigHome home;
    // Written before the store opens, so that the settings of "p" come from disk and not from a
    // setter.
    home.write("config.json", R"({"plugins": {"p": {"enabled": true, "settings": {"k": [1]}}}})");
    auto store = open_store();
    ASSERT_TRUE(store);

    // A getter of an id without an entry answers the default and creates none.
    EXPECT_EQ(store->get_transform_config("x"), (TransformConfig{true, std::nullopt}));
    EXPECT_EQ(store->get_plugin_config("q"), (PluginConfig{true, {}}));
    EXPECT_TRUE(store->get_config().transforms.empty());

    // This creates an entry for "x" whose hotkey is null, which is not the same as having no
    // entry: the difference decides the outcome when "x" is disabled below.
    ASSERT_TRUE(store->set_transform_hotkey("x", std::nullopt));
    EXPECT_EQ(file_record(home).transforms.at("x"), (TransformConfig{true, std::nullopt}));
    // A new entry takes the hotkey in force; an existing one keeps its own, null included.
    ASSERT_TRUE(store->set_transform_enabled("y", false, "Ctrl+Alt+Y"));
    EXPECT_EQ(store->get_transform_config("y"), (TransformConfig{false, "Ctrl+Alt+Y"}));
    ASSERT_TRUE(store->set_transform_hotkey("y", "ctrl+shift+y"));  // kept as given
    ASSERT_TRUE(store->set_transform_enabled("y", false, "Ctrl+Alt+Z"));
    EXPECT_EQ(store->get_transform_config("y"), (TransformConfig{false, "ctrl+shift+y"}));
    // The entry of "x" already exists, so the offered Ctrl+Alt+X is ignored. Taking it would bring
    // back a hotkey that was set to none.
    ASSERT_TRUE(store->set_transform_enabled("x", false, "Ctrl+Alt+X"));
    EXPECT_EQ(store->get_transform_config("x"), (TransformConfig{false, std::nullopt}));
    // Only the flag may change: the list [1] under "k" was read from the file and must survive the
    // toggle.
    ASSERT_TRUE(store->set_plugin_enabled("p", false));
    EXPECT_EQ(store->get_plugin_config("p").settings.at("k"), nlohmann::json::array({1}));
    ASSERT_TRUE(store->update_global_settings({true, false, false, false, true}));
    EXPECT_EQ(store->get_global_settings(), (GlobalSettings{true, false, false, false, true}));
    ASSERT_TRUE(store->set_ai_config({"openai", true, {{"openai", {"openai", true, "m"}}}}));
    ASSERT_TRUE(store->set_ai_config({std::nullopt, true, {}}));  // replaced whole, nothing merged
    EXPECT_EQ(store->get_ai_config(), (AiConfig{std::nullopt, true, {}}));

    EXPECT_EQ(file_record(home), store->get_config());
    // The next start reads what this one saved.
    auto again = open_store();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->get_config(), store->get_config());
}

TEST(ConfigStore, ChangesAnswerThePartAsSaved) {
    varnel::testing::TempConfigHome home;
    auto store = open_store();
    ASSERT_TRUE(store);
    auto settings = store->change_global_settings([](GlobalSettings& s) { s.play_sound = true; });
    ASSERT_TRUE(settings);
    // The callback touches play_sound alone, so show_notifications is already on in a store opened
    // without a file.
    EXPECT_EQ(*settings, (GlobalSettings{.show_notifications = true, .play_sound = true}));
    // The provider entry, the enabled flag and the default provider change in one callback, so one
    // save carries all three.
    auto ai = store->change_ai_config([](AiConfig& a) {
        auto& entry = a.providers["anthropic"];
        entry.name = "anthropic";
        entry.api_key_set = true;
        a.enabled = true;
        if (!a.default_provider) a.default_provider = "anthropic";
    });
    ASSERT_TRUE(ai);
    EXPECT_TRUE(ai->has_api_key());
    EXPECT_EQ(file_record(home).ai, *ai);
    EXPECT_EQ(file_record(home).global, *settings);
}

TEST(ConfigStore, AFailedSaveKeepsTheChangeForTheNextSave) {
    varnel::testing::TempConfigHome home;
    auto store = open_store();
    ASSERT_TRUE(store);
    fs::path file = home.config_dir() / "config.json";
    fs::remove(file);
    // A file cannot replace a folder, so the save fails even for root, whom permission bits would
    // not stop.
    fs::create_directory(file);  // a folder where the file goes

    auto failed = store->set_transform_enabled("t", false, std::nullopt);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), AppError::Kind::Io);
    EXPECT_FALSE(store->get_transform_config("t").enabled);
    auto settings = store->change_global_settings([](GlobalSettings& s) { s.auto_paste = true; });
    ASSERT_FALSE(settings);
    EXPECT_TRUE(store->get_global_settings().auto_paste);
    // The one entry is the folder itself: a failed save may leave no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(home.config_dir()), fs::directory_iterator()), 1);

    fs::remove(file);
    // A save writes the whole record and not just the plugin, so the two changes that failed to
    // reach the disk go out with this one.
    ASSERT_TRUE(store->set_plugin_enabled("p", true));
    AppConfig saved = file_record(home);
    EXPECT_FALSE(saved.transforms.at("t").enabled);
    EXPECT_TRUE(saved.global.auto_paste);
    EXPECT_EQ(saved, store->get_config());
}

TEST(ConfigStore, ConcurrentChangesLoseNoUpdate) {
    varnel::testing::TempConfigHome home;
    auto store = open_store();
    ASSERT_TRUE(store);
    constexpr int kThreads = 8;
    constexpr int kRounds = 15;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop changes it while threads run.
        // The rest is captured by reference and outlives the threads, which are joined before the
        // test ends.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                std::string id = "t" + std::to_string(t) + "_" + std::to_string(i);
                EXPECT_TRUE(store->set_transform_enabled(id, i % 2 == 0, std::nullopt));
                // Read-modify-writes: each sees every change before it.
                EXPECT_TRUE(store->update([](AppConfig& c) { ++c.version; }));
                EXPECT_TRUE(store->change_ai_config([&](AiConfig& a) { a.providers[id].name = id; }));
                EXPECT_TRUE(store->change_global_settings([](GlobalSettings& s) { s.auto_paste = !s.auto_paste; }));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    AppConfig config = store->get_config();
    // Ids such as "t3_7" differ by thread and round, so 8 threads with 15 rounds must leave
    // exactly 120 entries.
    EXPECT_EQ(config.transforms.size(), std::size_t{kThreads * kRounds});
    EXPECT_EQ(config.ai.providers.size(), std::size_t{kThreads * kRounds});
    // The version starts at 1 and is raised 120 times, giving 121. Two threads that read the same
    // old value would leave it lower.
    EXPECT_EQ(config.version, 1u + kThreads * kRounds);
    EXPECT_FALSE(config.global.auto_paste);  // flipped an even number of times
    // Saves must reach the disk in the order of the changes. If an older copy were written last,
    // the file would lag behind memory.
    EXPECT_EQ(file_record(home), config);
}

TEST(ConfigStore, AProcessKilledWhileSavingLeavesAWholeFile) {
    varnel::testing::TempConfigHome home;
    ASSERT_TRUE(AppConfig{}.save());
    fs::path file = home.config_dir() / "config.json";
    // The fixed seed repeats the delays, but where in a save the kill lands still depends on
    // scheduling.
    std::mt19937 random(12345);
    std::uint32_t highest = 0;
    for (int round = 0; round < 40; ++round) {
        int started[2];
        ASSERT_EQ(pipe(started), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves of varying size, as fast as it can, until it is killed.
            close(started[0]);
            AppConfig config;
            for (std::uint32_t i = 1;; ++i) {
                config.version = i;
                // The ids run from t0 to t299 and are cleared at every 300th step, so the saved
                // file grows to 299 entries and then drops to none. A long record is thus also
                // replaced by a short one.
                config.put_transform_config("t" + std::to_string(i % 300), {i % 2 == 0, "Ctrl+" + std::to_string(i)});
                if (i % 300 == 0) config.transforms.clear();
                // _exit ends the forked child without running the exit handlers or flushing the
                // stream buffers it inherited from the test process.
                if (!config.save()) _exit(1);
                // Tell the parent once two saves are done, so a slow machine still kills mid-stream.
                if (i == 2 && write(started[1], "s", 1) != 1) _exit(1);
            }
        }
        // The parent must give up its own write end: otherwise a child that died early would leave
        // the read below waiting forever instead of returning 0.
        close(started[1]);
        char byte = 0;
        ASSERT_EQ(read(started[0], &byte, 1), 1) << "the saving child failed before its second save";
        close(started[0]);
        // Waits between 0 and 19999 microseconds, so that the kills fall at different points of a
        // save.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child whose save failed would have exited with status 1, and the round would prove
        // nothing about being killed.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself";
        // Which save the file holds is left open: the last finished one or a newer one will do, as
        // long as it parses.
        auto config = parse_app_config(read_file(file));
        ASSERT_TRUE(config) << "round " << round << ": " << varnel::formats::json_error_text(config.error());
        highest = std::max(highest, config->version);
    }
    EXPECT_GT(highest, 1u);  // the children did get saves done
}

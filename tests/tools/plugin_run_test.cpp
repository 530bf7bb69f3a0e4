#include <gtest/gtest.h>

#include "common/run_tool.h"
#include "common/temp_config.h"

using varnel::testing::run_transform;

// run-transform registers the plugins of the configuration folder, as start-up does.
TEST(RunTransform, RunsPluginTransformsUnderTheirDottedIds) {
    varnel::testing::TempConfigHome home;
    std::filesystem::create_directories(home.config_dir());
    std::filesystem::copy(std::filesystem::path(VARNEL_TEST_FIXTURES) / "plugins", home.config_dir() / "plugins",
                          std::filesystem::copy_options::recursive);

    auto raw = run_transform("text-tools.uppercase", "hello", true);
    EXPECT_EQ(raw.status, 0) << raw.err;
    EXPECT_EQ(raw.out, "HELLO");
    // The broken fixture plugin is reported and skipped.
    EXPECT_NE(raw.err.find("Failed to load plugin from"), std::string::npos) << raw.err;
    EXPECT_NE(raw.err.find("broken-tools"), std::string::npos) << raw.err;

    // data-tools' manifest is TOML: read through the TOML module.
    auto json = run_transform("data-tools.csv_to_sql", "n\n1");
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find(R"("text":"INSERT INTO table_name (n) VALUES (1);")"), std::string::npos) << json.out;

    auto failed = run_transform("text-tools.ai_summarize", "short", true);
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.err.ends_with("Text is too short to summarize. Please provide more content.\n")) << failed.err;

    auto missing = run_transform("text-tools.nope", "x");
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.ends_with("Transform not found: text-tools.nope\n")) << missing.err;

    // Without plugins nothing but the outcome reaches standard error.
    std::filesystem::remove_all(home.config_dir() / "plugins");
    auto quiet = run_transform("text-tools.uppercase", "x");
    EXPECT_EQ(quiet.err, "Transform not found: text-tools.uppercase\n");
}

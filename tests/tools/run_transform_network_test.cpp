#include <gtest/gtest.h>

#include "common/run_tool.h"

using varnel::testing::run_transform;

// The tool registers the catalogue as the program does: the custom API starts
// unconfigured, no AI service has been published, and no script path is set.
TEST(RunTransformNetwork, UnconfiguredServicesAnswerWithTheirTexts) {
    auto custom = run_transform("custom_api", "text");
    EXPECT_EQ(custom.status, 0);
    EXPECT_NE(custom.out.find("\"success\":false"), std::string::npos) << custom.out;
    EXPECT_NE(custom.out.find("Custom API Transform is not configured. Please set the API URL in Settings."),
              std::string::npos)
        << custom.out;

    for (const char* id : {"ai_summarize", "ai_grammar", "ai_translate", "ai_rewrite", "ai_explain"}) {
        auto ai = run_transform(id, "text");
        EXPECT_EQ(ai.status, 1) << id;
        EXPECT_EQ(ai.err, "Transform error: AI service not initialized\n") << id;
    }

    auto script = run_transform("script_transform", "text", true);
    EXPECT_EQ(script.status, 1);
    EXPECT_EQ(script.err, "Transform error: Script not configured. Please configure a script path in settings.\n");
}

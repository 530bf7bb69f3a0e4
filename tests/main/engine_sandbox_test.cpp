// The engine ends the process when it starts as root with its sandbox on; the
// program must predict that exactly, or it either dies or refuses for nothing.
#include <gtest/gtest.h>

#include "main/engine_sandbox.h"

using varnel::main::engine_start_refusal;
using varnel::main::EngineStartEnv;

TEST(EngineSandbox, RefusedOnlyAsRootWithTheSandboxOn) {
    struct Case {
        unsigned uid;
        std::optional<std::string> disable_sandbox;
        std::optional<std::string> flags;
        bool refused;
    };
    const Case cases[] = {
        {1000, std::nullopt, std::nullopt, false},
        {0, std::nullopt, std::nullopt, true},
        {0, "1", std::nullopt, false},
        {0, std::nullopt, "--disable-gpu --no-sandbox", false},
        {0, std::nullopt, "--disable-gpu", true},
        {0, std::nullopt, "--no-sandbox-x", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.uid << " " << c.disable_sandbox.value_or("-") << " "
                                        << c.flags.value_or("-"));
        auto refusal = engine_start_refusal(EngineStartEnv{c.uid, c.disable_sandbox, c.flags});
        EXPECT_EQ(refusal.has_value(), c.refused);
    }
}

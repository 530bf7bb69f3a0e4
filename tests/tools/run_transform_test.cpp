#include <gtest/gtest.h>

#include "common/run_tool.h"

using varnel::testing::run_transform;

TEST(RunTransform, UnknownIdIsReportedWithStatusOne) {
    auto run = run_transform("no_such_transform", "text");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Transform not found: no_such_transform\n");
    EXPECT_EQ(run.out, "");
}

TEST(RunTransform, UsageErrors) {
    auto run = varnel::testing::run_program({VARNEL_RUN_TRANSFORM}, "");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("usage"), std::string::npos);
}

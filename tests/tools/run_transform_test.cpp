/*
 * Runs the built run-transform program and checks what a caller sees of it: status 1 and one line
 * on standard error for an unknown id, status 2 for a call without arguments, and the shared
 * libraries it needs.
 */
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

// The core carries no Qt: run-transform links the core library alone.
TEST(RunTransform, LinksNoQt) {
    auto run = varnel::testing::run_program({"/usr/bin/ldd", VARNEL_RUN_TRANSFORM}, "");
    ASSERT_EQ(run.status, 0) << run.err;
    // Finding libc shows that ldd listed the libraries; empty output would pass the libQt check
    // too.
    EXPECT_NE(run.out.find("libc.so"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("libQt"), std::string::npos) << run.out;
}

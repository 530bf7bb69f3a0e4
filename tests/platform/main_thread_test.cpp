/*
 * Checks the two ways to run a call on the main thread. From a worker, both run it there, wait for
 * it, and turn an exception into the result's error. They differ on the main thread itself:
 * run_on_main_thread refuses, call_on_main_thread runs the call directly. The worker halves go
 * through run_off_main_thread, since the main thread must serve its event loop to take the calls.
 */
#include "platform/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "desktop_test_support.h"

using namespace varnel::platform;
using namespace varnel::testing;

TEST(MainThread, WorkersRunCallsOnTheMainThreadAndWaitForThem) {
    std::atomic<bool> ran_on_main{false};
    run_off_main_thread([&] {
        EXPECT_FALSE(is_main_thread());
        auto ran = run_on_main_thread([&] { ran_on_main = is_main_thread(); });
        EXPECT_TRUE(ran) << ran.error();
        EXPECT_TRUE(ran_on_main);  // already run when the call returns

        auto failed = run_on_main_thread([] { throw std::runtime_error("no clipboard"); });
        // A failed ASSERT leaves only this lambda, so the worker still ends the loop and the test
        // does not hang.
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), "no clipboard");
    });
}

TEST(MainThread, TheMainThreadCannotWaitOnItself) {
    bool ran = false;
    // The refusal comes as an error, not a deadlock, and the callable is never run.
    auto result = run_on_main_thread([&] { ran = true; });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "called on the main thread, which would wait on itself");
    EXPECT_FALSE(ran);
}

// The main thread runs the call in place (no wait on itself); a worker waits for
// it. A throw is the call's error on both.
TEST(MainThread, CallOnMainThreadRunsFromEitherSide) {
    bool ran_here = false;
    auto here = call_on_main_thread([&] { ran_here = is_main_thread(); });
    EXPECT_TRUE(here) << here.error();
    EXPECT_TRUE(ran_here);
    // With no other thread involved, the exception must still come back as an error instead of
    // reaching the caller.
    auto thrown = call_on_main_thread([] { throw std::runtime_error("window gone"); });
    ASSERT_FALSE(thrown);
    EXPECT_EQ(thrown.error(), "window gone");

    std::atomic<bool> ran_on_main{false};
    run_off_main_thread([&] {
        auto ran = call_on_main_thread([&] { ran_on_main = is_main_thread(); });
        EXPECT_TRUE(ran) << ran.error();
        EXPECT_TRUE(ran_on_main);
        auto failed = call_on_main_thread([] { throw std::runtime_error("window gone"); });
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), "window gone");
    });
}

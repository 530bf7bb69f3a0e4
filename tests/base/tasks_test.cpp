#include "base/tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <new>
#include <stdexcept>

#include "base/task_guard.h"
#include "common/log_capture.h"

using varnel::base::TaskRunner;
using namespace std::chrono_literals;

// Tasks that block until every other task has started would deadlock on a fixed
// pool smaller than their number; the runner must give each its own worker.
TEST(TaskRunner, BlockedTasksNeverStarveNewOnes) {
    TaskRunner runner;
    constexpr int kTasks = 32;
    std::latch all_started(kTasks);
    std::vector<std::future<int>> results;
    for (int i = 0; i < kTasks; ++i) {
        results.push_back(runner.spawn([&, i] {
            all_started.arrive_and_wait();
            return i;
        }));
    }
    for (int i = 0; i < kTasks; ++i) {
        ASSERT_EQ(results[i].wait_for(10s), std::future_status::ready);
        EXPECT_EQ(results[i].get(), i);
    }
}

TEST(TaskRunner, ReusesIdleWorkersAndRetiresThem) {
    TaskRunner runner(50ms);
    for (int i = 0; i < 5; ++i) {
        runner.spawn([] {}).get();
        std::this_thread::sleep_for(10ms);  // let the worker go back to idle
    }
    EXPECT_LE(runner.worker_count(), 2u);  // not one thread per task
    for (int i = 0; i < 200 && runner.worker_count() > 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(runner.worker_count(), 0u);
    EXPECT_EQ(runner.spawn([] { return 7; }).get(), 7);
}

TEST(TaskRunner, DestructorWaitsForRunningTasks) {
    std::atomic<bool> finished{false};
    {
        TaskRunner runner;
        runner.post([&] {
            std::this_thread::sleep_for(50ms);
            finished = true;
        });
    }
    EXPECT_TRUE(finished.load());
}

TEST(TaskRunner, ExceptionsReachTheFuture) {
    TaskRunner runner;
    auto f = runner.spawn([]() -> int { throw std::runtime_error("boom"); });
    EXPECT_THROW(f.get(), std::runtime_error);
}

// The exception boundary: a failed allocation and any other escaped exception
// become the call's error; library texts (which may quote input) stay out of it.
TEST(RunGuarded, EscapedExceptionsBecomeTheCallsError) {
    using varnel::Result;
    const std::pair<std::function<Result<int>()>, std::string> cases[] = {
        {[]() -> Result<int> { throw std::bad_alloc(); }, "Transform error: Not enough memory to finish"},
        {[]() -> Result<int> { throw std::length_error("vector"); }, "Transform error: Not enough memory to finish"},
        {[]() -> Result<int> { throw std::runtime_error("secret clipboard text"); },
         "Transform error: Unexpected internal error"},
        {[]() -> Result<int> { throw 42; }, "Transform error: Unexpected internal error"},
    };
    for (const auto& [body, display] : cases) {
        auto result = varnel::base::run_guarded(body);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().display(), display);
    }
    EXPECT_EQ(varnel::base::run_guarded([]() -> Result<int> { return 7; }), 7);
}

TEST(TaskRunner, EscapedExceptionsNeverEndTheProgram) {
    varnel::testing::LogCapture logs;
    {
        TaskRunner runner;
        runner.post([] { throw std::bad_alloc(); });
        auto failed = runner.spawn([]() -> varnel::Result<int> { throw std::runtime_error("boom"); }).get();
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().display(), "Transform error: Unexpected internal error");
        EXPECT_EQ(runner.spawn([] { return 7; }).get(), 7);
    }
    EXPECT_EQ(logs.messages("varnel::base::tasks"),
              std::vector<std::string>{"A task failed: Transform error: Not enough memory to finish"});
}

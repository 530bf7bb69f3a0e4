#pragma once
// The task runner: every hotkey press, command and outbound request runs as a task.
// Tasks may block for long (locks are held across network requests), so the pool
// grows whenever no worker is idle instead of queueing behind busy ones; idle
// workers retire after a while.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/task_guard.h"

namespace varnel::base {

class TaskRunner {
public:
    explicit TaskRunner(std::chrono::milliseconds idle_timeout = std::chrono::seconds(30));
    ~TaskRunner();  // waits for every queued and running task
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;

    // Runs `fn` on a worker; never waits for another task to finish first. An
    // exception that escapes `fn` is logged as the task's failure; it never
    // reaches the worker thread.
    void post(std::function<void()> fn);

    // Runs `fn` on a worker and hands its value to the future. When `fn` returns
    // a Result<T>, an escaped exception becomes that Result's error
    // (`run_guarded`); for other types the future rethrows it.
    template <typename F>
    auto spawn(F&& fn) -> std::future<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        std::shared_ptr<std::packaged_task<R()>> task;
        if constexpr (is_result<R>::value) {
            task = std::make_shared<std::packaged_task<R()>>(
                [fn = std::forward<F>(fn)]() mutable { return run_guarded(fn); });
        } else {
            task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
        }
        auto future = task->get_future();
        post([task] { (*task)(); });
        return future;
    }

    std::size_t worker_count() const;

    // The process-wide runner of the program (created on first use).
    static TaskRunner& global();

private:
    void worker_loop();

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable done_cv_;
    std::deque<std::function<void()>> queue_;
    std::chrono::milliseconds idle_timeout_;
    std::size_t workers_ = 0;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace varnel::base

#include "base/tasks.h"

#include "base/logging.h"

namespace varnel::base {

namespace {

constexpr std::string_view kLogTarget = "varnel::base::tasks";


// The boundary of a posted task: nothing it throws may end the worker thread,
// and with it the program.
void run_task(const std::function<void()>& fn) {
    auto done = run_guarded([&]() -> Result<void> {
        fn();
        return {};
    });
    if (!done) log::error(kLogTarget, "A task failed: {}", done.error().display());
}

}  // namespace

TaskRunner::TaskRunner(std::chrono::milliseconds idle_timeout) : idle_timeout_(idle_timeout) {}

TaskRunner::~TaskRunner() {
    std::unique_lock guard(mutex_);
    stopping_ = true;
    cv_.notify_all();
    done_cv_.wait(guard, [&] { return workers_ == 0; });
}

void TaskRunner::post(std::function<void()> fn) {
    std::lock_guard guard(mutex_);
    queue_.push_back(std::move(fn));
    // Every queued task must find a worker of its own right away.
    if (idle_ >= queue_.size()) {
        cv_.notify_one();
        return;
    }
    ++workers_;
    std::thread([this] { worker_loop(); }).detach();
}

void TaskRunner::worker_loop() {
    std::unique_lock guard(mutex_);
    while (true) {
        if (queue_.empty()) {
            if (stopping_) break;
            ++idle_;
            bool woke = cv_.wait_for(guard, idle_timeout_, [&] { return !queue_.empty() || stopping_; });
            --idle_;
            if (!woke) break;
            continue;
        }
        auto fn = std::move(queue_.front());
        queue_.pop_front();
        guard.unlock();
        run_task(fn);
        fn = nullptr;  // release captures outside the lock
        guard.lock();
    }
    --workers_;
    done_cv_.notify_all();
}

std::size_t TaskRunner::worker_count() const {
    std::lock_guard guard(mutex_);
    return workers_;
}

TaskRunner& TaskRunner::global() {
    // Lives as long as the process; never destroyed, so tasks still running at exit
    // do not touch a dead runner.
    static TaskRunner* runner = new TaskRunner();
    return *runner;
}

}  // namespace varnel::base

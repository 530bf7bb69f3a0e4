/*
 * Runs a function on a pthread with a chosen stack size, blocks until it ends, and reports a
 * descriptor, a start failure or an abnormal end.
 */
#include "shell/descriptor_thread.h"

#include <pthread.h>

#include <optional>

#include "base/error.h"

namespace varnel::shell {

namespace {

struct ThreadJob {
    const std::function<AppDescriptor()>* body;
    std::optional<AppDescriptor> result;
};

void* run_job(void* arg) {
    auto* job = static_cast<ThreadJob*>(arg);
    // An exception leaving a thread's start function would terminate the process, so it is turned
    // into an empty result.
    try {
        job->result = (*job->body)();
    } catch (...) {
        job->result.reset();  // a fault ends the thread without a descriptor
    }
    return nullptr;
}

}  // namespace

AppDescriptor descriptor_thread_body() { return build_app_descriptor(); }

DescriptorOutcome build_descriptor_on_thread(const std::function<AppDescriptor()>& body, std::size_t stack_size) {
    pthread_attr_t attributes;
    if (int rc = pthread_attr_init(&attributes); rc != 0) return ThreadStartFailed{os_error_text(rc)};
    int rc = pthread_attr_setstacksize(&attributes, stack_size);
    ThreadJob job{&body, std::nullopt};
    pthread_t thread;
    if (rc == 0) rc = pthread_create(&thread, &attributes, run_job, &job);
    pthread_attr_destroy(&attributes);
    if (rc != 0) return ThreadStartFailed{os_error_text(rc)};
    // The thread works on `job` and `body` through pointers, so it must have ended before `result`
    // is read or this frame goes away.
    pthread_join(thread, nullptr);
    if (!job.result) return DescriptorPanicked{};
    return std::move(*job.result);
}

}  // namespace varnel::shell

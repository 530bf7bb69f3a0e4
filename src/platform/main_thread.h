#pragma once
// Work that only the Qt main thread may do (the clipboard, windows), asked for by
// the task threads. run_on_main_thread waits for the main thread, so it refuses
// to run on the main thread itself, where it could only wait on itself. It must
// also not be called while the main thread waits for the caller.
#include <functional>

#include "platform/service_result.h"

namespace varnel::platform {

// True on the thread of the running QCoreApplication.
bool is_main_thread();

// The refusal of a call that must wait on another thread, made on the main thread.
inline std::unexpected<std::string> main_thread_would_wait() {
    return service_error("called on the main thread, which would wait on itself");
}

// Runs `fn` on the main thread and waits until it has run.
ServiceResult<void> run_on_main_thread(std::function<void()> fn);

// Runs `fn` here when this is the main thread, else as run_on_main_thread does.
// An exception out of `fn` becomes the error either way.
ServiceResult<void> call_on_main_thread(std::function<void()> fn);

// Queues `fn` for the main thread and returns at once. Without a Qt application
// nothing runs.
void post_to_main_thread(std::function<void()> fn);

}  // namespace varnel::platform

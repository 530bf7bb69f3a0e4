/*
 * Lets a thread run a function on the thread that owns the QCoreApplication. The waiting form
 * queues the function into the event loop and blocks on a promise, which carries back completion
 * or an exception; the other forms run it in place or queue it without waiting. A waiting caller
 * depends on the main thread still processing events.
 */
#include "platform/main_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <future>

namespace varnel::platform {

bool is_main_thread() {
    auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

ServiceResult<void> run_on_main_thread(std::function<void()> fn) {
    auto* app = QCoreApplication::instance();
    if (app == nullptr) return service_error("no Qt application is running");
    // Waiting here would block the very loop that has to run the queued call.
    if (is_main_thread()) return main_thread_would_wait();
    // If the application goes before the queued call runs, the call is destroyed
    // unrun and the broken promise ends the wait.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    bool queued = QMetaObject::invokeMethod(
        app,
        [fn = std::move(fn), done]() {
            try {
                fn();
                done->set_value();
            } catch (...) {
                done->set_exception(std::current_exception());
            }
        },
        Qt::QueuedConnection);
    if (!queued) return service_error("the main thread does not take calls");
    // Leaves the queued lambda with the last share of the promise. With a share kept here, a call
    // destroyed unrun would not break the promise, and get() would wait for ever.
    done.reset();
    try {
        finished.get();
    } catch (const std::future_error&) {
        return service_error("the application ended before the call ran");
    } catch (const std::exception& e) {
        return service_error(e.what());
    } catch (...) {
        return service_error("the call on the main thread failed");
    }
    return {};
}

ServiceResult<void> call_on_main_thread(std::function<void()> fn) {
    if (!is_main_thread()) return run_on_main_thread(std::move(fn));
    try {
        fn();
    } catch (const std::exception& e) {
        return service_error(e.what());
    } catch (...) {
        return service_error("the call on the main thread failed");
    }
    return {};
}

// Queued even when called on the main thread, so fn runs after control returns to the event loop.
// Without an application fn is dropped.
void post_to_main_thread(std::function<void()> fn) {
    if (auto* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
    }
}

}  // namespace varnel::platform

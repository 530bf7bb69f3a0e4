#pragma once
// An application handle over the platform fakes, for tests of the tray program's
// handlers: every service is a fake the test can reach, window "main" is a fake
// window, and exit requests are recorded instead of ending anything.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/platform_fakes.h"
#include "shell/app_handle.h"
#include "shell/window.h"

namespace varnel::testing {

class FakeWindow final : public shell::Window {
public:
    explicit FakeWindow(std::string label) : label_(std::move(label)) {}

    const std::string& label() const override { return label_; }
    platform::ServiceResult<void> show() override { return act("show", show_error, true); }
    platform::ServiceResult<void> set_focus() override { return act("focus", focus_error, visible_); }
    platform::ServiceResult<void> hide() override { return act("hide", hide_error, false); }
    bool is_visible() const override { return visible_; }
    void on_window_event(shell::WindowEventHandler handler) override { handler_ = std::move(handler); }

    // Sends an event to the installed handler; answers whether a close was refused.
    bool send(shell::WindowEvent::Kind kind) {
        shell::WindowEvent event(kind);
        if (handler_) handler_(event);
        return event.close_prevented();
    }

    std::vector<std::string> calls() {
        std::lock_guard guard(mutex_);
        return calls_;
    }

    std::optional<std::string> show_error, focus_error, hide_error;

private:
    platform::ServiceResult<void> act(const char* name, const std::optional<std::string>& error, bool visible) {
        std::lock_guard guard(mutex_);
        calls_.emplace_back(name);
        if (error) return platform::service_error(*error);
        visible_ = visible;
        return {};
    }

    std::string label_;
    bool visible_ = false;
    shell::WindowEventHandler handler_;
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

// The fakes behind one application handle. Tasks run on a runner of the test's
// own; wait_for_tasks() lets every started task finish.
class FakeApp {
public:
    FakeApp() : context_(std::make_shared<shell::AppContext>()) {
        auto& s = context_->services;
        s.url_opener = own(url_opener);
        s.global_shortcuts = own(shortcuts);
        s.clipboard = own(clipboard);
        s.notifier = own(notifier);
        s.deep_links = own(deep_links);
        s.start_at_login = own(start_at_login);
        s.window_state = own(window_state);
        s.key_injector = own(key_injector);
        tasks_ = std::make_unique<base::TaskRunner>();
        context_->tasks = tasks_.get();
        context_->exit = [this](int code) {
            std::lock_guard guard(mutex_);
            exit_codes.push_back(code);
        };
        add_window("main");
    }
    ~FakeApp() {
        wait_for_tasks();
        // Handlers hold handles of the context: drop the services to end the circle.
        context_->tray.reset();
        context_->managed_state.reset();
        context_->services = shell::Services{};
    }

    shell::AppHandle handle() const { return shell::AppHandle(context_); }

    FakeWindow* add_window(const std::string& label) {
        windows_.push_back(std::make_unique<FakeWindow>(label));
        context_->windows[label] = windows_.back().get();
        return windows_.back().get();
    }
    // A notifier of the test's own in place of the fake.
    void replace_notifier(std::unique_ptr<platform::Notifier> replacement) {
        notifier = nullptr;
        context_->services.notifier = std::move(replacement);
    }
    void remove_window(const std::string& label) { context_->windows.erase(label); }
    FakeWindow& main_window() { return *windows_.front(); }

    void wait_for_tasks() {
        tasks_.reset();  // the runner's destructor waits for every task
        tasks_ = std::make_unique<base::TaskRunner>();
        context_->tasks = tasks_.get();
    }

    FakeUrlOpener* url_opener = nullptr;
    FakeGlobalShortcuts* shortcuts = nullptr;
    FakeClipboard* clipboard = nullptr;
    FakeNotifier* notifier = nullptr;
    FakeDeepLinkSource* deep_links = nullptr;
    FakeStartAtLogin* start_at_login = nullptr;
    FakeWindowStateStore* window_state = nullptr;
    FakeKeyInjector* key_injector = nullptr;
    std::vector<int> exit_codes;

private:
    template <typename T>
    std::unique_ptr<T> own(T*& raw) {
        auto owned = std::make_unique<T>();
        raw = owned.get();
        return owned;
    }

    std::shared_ptr<shell::AppContext> context_;
    std::unique_ptr<base::TaskRunner> tasks_;
    std::vector<std::unique_ptr<FakeWindow>> windows_;
    std::mutex mutex_;
};

}  // namespace varnel::testing

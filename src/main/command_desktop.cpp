/*
 * Carries out the commands' desktop requests with the application's own services. Clipboard and
 * shortcut calls go straight to the service behind the app handle, with shortcut texts parsed
 * first, while window calls are moved to the main thread by a wrapper around each window. Results
 * and errors pass back to the command unchanged.
 */
#include "main/command_desktop.h"

#include "platform/main_thread.h"
#include "platform/shortcut_keys.h"
#include "shell/hotkey_pipeline.h"

namespace varnel::main {

namespace {

// A window is a widget: its calls run on the main thread, and a task waits for them.
class MainThreadWindow final : public commands::DesktopWindow {
public:
    explicit MainThreadWindow(shell::Window& window) : window_(window) {}

    commands::ServiceResult<void> show() override { return on_main([this] { return window_.show(); }); }
    commands::ServiceResult<void> set_focus() override { return on_main([this] { return window_.set_focus(); }); }
    commands::ServiceResult<void> hide() override { return on_main([this] { return window_.hide(); }); }

private:
    template <typename F>
    static commands::ServiceResult<void> on_main(F call) {
        // The lambda writes to this local by reference, which is sound only because the call waits
        // for it. Two failures are possible: the call could not be run on the main thread, or the
        // window itself reported an error.
        platform::ServiceResult<void> result;
        if (auto ran = platform::call_on_main_thread([&] { result = call(); }); !ran) return ran;
        return result;
    }

    shell::Window& window_;
};

}  // namespace

commands::ServiceResult<std::string> AppDesktop::read_clipboard_text() { return app_.clipboard().read_text(); }

commands::ServiceResult<void> AppDesktop::write_clipboard_text(std::string_view text) {
    return app_.clipboard().write_text(text);
}

commands::ServiceResult<void> AppDesktop::send_paste_keys() {
    // Opened before the shortcuts are told to ignore keys, so a failed open returns without
    // involving them.
    auto session = app_.key_injector().open();
    if (!session) return std::unexpected(session.error());
    // A Ctrl+V the user bound to a transform must not fire on our own keystroke.
    platform::ServiceResult<void> sent;
    app_.global_shortcuts().ignoring_own_keys(
        platform::kInjectedKeysyms, [&] { sent = platform::send_paste_keys(**session, platform::OnKeyFailure::Stop); });
    return sent;
}

commands::DesktopWindow* AppDesktop::window(std::string_view label) {
    shell::Window* window = app_.get_window(label);
    if (window == nullptr) return nullptr;
    // The lock covers both the search and the insertion, so two tasks asking for one label share a
    // single wrapper. Wrappers are not erased while the desktop lives, which keeps the returned
    // raw pointer valid after the lock is released.
    std::lock_guard guard(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) {
        it = windows_.emplace(std::string(label), std::make_unique<MainThreadWindow>(*window)).first;
    }
    return it->second.get();
}

commands::ServiceResult<void> AppDesktop::check_shortcut(std::string_view canonical) {
    auto shortcut = platform::parse_shortcut(canonical);
    if (!shortcut) return std::unexpected(shortcut.error());
    return {};
}

commands::ServiceResult<void> AppDesktop::register_hotkey(std::string_view canonical, std::string transform_id) {
    auto shortcut = platform::parse_shortcut(canonical);
    if (!shortcut) return std::unexpected(shortcut.error());
    // The handler owns the transform id and receives the managed state as it is at registration,
    // so the state must be in place by then.
    return app_.global_shortcuts().register_shortcut(*shortcut,
                                                     shell::make_hotkey_handler(app_, std::move(transform_id), app_.state()));
}

commands::ServiceResult<void> AppDesktop::unregister_hotkey(std::string_view canonical) {
    auto shortcut = platform::parse_shortcut(canonical);
    if (!shortcut) return std::unexpected(shortcut.error());
    return app_.global_shortcuts().unregister_shortcut(*shortcut);
}

commands::CommandContext command_context(const shell::AppHandle& app) {
    // Each call makes a new AppDesktop with its own window wrappers; the shared pointer in the
    // context owns it.
    return commands::CommandContext{app.state(), std::make_shared<AppDesktop>(app), &app.tasks()};
}

}  // namespace varnel::main

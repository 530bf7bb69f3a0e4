#pragma once
// Window "main", the settings window: a top-level Qt window built from its
// descriptor entry, showing the settings page in a web view. The web engine and
// the page start when the window is first shown, so the idle tray program carries
// no browser; from then on they live until quit, and hiding keeps the page as it
// is. The page lives in the web host module (webhost/page_module.h), opened on
// the first show; without it the window refuses to show. Its calls may come from
// any thread and run on the main thread.
#include <QPointer>
#include <QWidget>
#include <optional>

#include "backends/desktop_scheme.h"
#include "platform/window_state.h"
#include "shell/descriptor.h"
#include "shell/window.h"
#include "webhost/page_module.h"

namespace varnel::main {

using webhost::BridgeRoute;
using webhost::SuspendHotkeys;

// Keeps the web engine from making its shared GL context when it loads: called
// before the application object exists. The context is made on the settings
// window's first show instead.
void defer_engine_gl_context();

class SettingsWindow final : public QWidget, public shell::Window {
public:
    explicit SettingsWindow(const shell::WindowConfig& config);

    const std::string& label() const override { return label_; }
    platform::ServiceResult<void> show() override;
    platform::ServiceResult<void> set_focus() override;
    platform::ServiceResult<void> hide() override;
    bool is_visible() const override;
    void on_window_event(shell::WindowEventHandler handler) override { handler_ = std::move(handler); }

    // Called whenever the window is hidden, with its state (the window-state service keeps it).
    void on_hidden(std::function<void(const platform::WindowState&)> callback) { on_hidden_ = std::move(callback); }

    // Where the page's calls go, and how it suspends the global hotkeys while it
    // records one. Until this is set, showing the window starts no page.
    void serve_page(BridgeRoute route, SuspendHotkeys suspend_hotkeys = {}) {
        route_ = std::move(route);
        suspend_hotkeys_ = std::move(suspend_hotkeys);
    }
    // Tells the user why a show was refused, before the show fails.
    void on_refused(std::function<void(const std::string& reason)> callback) { on_refused_ = std::move(callback); }
    // The page cannot start in this process: every show fails with `reason`, and
    // the window stays hidden. So it is when the web host module cannot be opened.
    void refuse_showing(std::string reason) { refusal_ = std::move(reason); }
    // The page's view once it started, else null.
    QWidget* page_view() const;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void dispatch(shell::WindowEvent::Kind kind);
    bool load_page_module();
    void start_page();
    void follow_scheme();
    void paint_background(platform::ColourScheme scheme);

    std::string label_;
    std::string content_;
    BridgeRoute route_;
    std::optional<std::string> refusal_;
    std::function<void(const std::string&)> on_refused_;
    const webhost::PageTable* page_module_ = nullptr;
    SuspendHotkeys suspend_hotkeys_;
    QPointer<QWidget> page_;
    bool start_pending_ = false;  // shown, the page not started yet
    platform::DesktopScheme* desktop_scheme_ = nullptr;  // from the first show on
    platform::ColourScheme scheme_ = platform::ColourScheme::Dark;
    shell::WindowEventHandler handler_;
    std::function<void(const platform::WindowState&)> on_hidden_;
};

}  // namespace varnel::main

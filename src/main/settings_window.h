#pragma once
// Window "main", the settings window: a top-level Qt window built from its
// descriptor entry, showing the settings page in a web view. The web engine and
// the page start when the window is first shown, so the idle tray program carries
// no browser; from then on they live until quit, and hiding keeps the page as it
// is. Its calls may come from any thread and run on the main thread.
#include <QPointer>
#include <QWidget>
#include <optional>

#include "shell/descriptor.h"
#include "main/web_bridge.h"
#include "shell/window.h"
#include "backends/desktop_scheme.h"
#include "platform/window_state.h"

namespace varnel::main {

class SettingsPageView;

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
    // The page cannot start in this process: every show fails with `reason` and
    // calls `on_refused` first, and the window stays hidden.
    void refuse_showing(std::string reason, std::function<void()> on_refused) {
        refusal_ = std::move(reason);
        on_refused_ = std::move(on_refused);
    }
    // The page's view once it started, else null.
    QWidget* page_view() const;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void dispatch(shell::WindowEvent::Kind kind);
    void start_page();
    void follow_scheme();
    void paint_background(platform::ColourScheme scheme);

    std::string label_;
    std::string content_;
    BridgeRoute route_;
    std::optional<std::string> refusal_;
    std::function<void()> on_refused_;
    SuspendHotkeys suspend_hotkeys_;
    QPointer<SettingsPageView> page_;
    bool start_pending_ = false;  // shown, the page not started yet
    platform::DesktopScheme* desktop_scheme_ = nullptr;  // from the first show on
    platform::ColourScheme scheme_ = platform::ColourScheme::Dark;
    shell::WindowEventHandler handler_;
    std::function<void(const platform::WindowState&)> on_hidden_;
};

}  // namespace varnel::main

/*
 * Brings the application up in a fixed order: state, tray, hotkeys, deep-link listener, settings
 * window. A failure of the state or the tray ends set-up with a SetupError, while a hotkey that
 * cannot be used is only logged and skipped. The AppCore from init_app_state is shared: the hotkey
 * handlers are given it directly, and app.manage hands it to the application before the page route
 * is built.
 */
#include "main/setup.h"

#include "app_core/app_core.h"
#include "base/logging.h"
#include "hotkeys/combo.h"
#include "hotkeys/key_names.h"
#include "main/engine_sandbox.h"
#include "main/page_route.h"
#include "main/settings_window.h"
#include "main/tray.h"
#include "platform/shortcut_keys.h"
#include "shell/event_handlers.h"
#include "shell/hotkey_pipeline.h"

namespace varnel::main {

namespace {

constexpr std::string_view kLogTarget = "varnel";

}  // namespace

Result<std::shared_ptr<app_core::AppCore>> init_app_state() {
    log::info(kLogTarget, "Initializing Varnel...");
    auto core = app_core::AppCore::create();
    if (!core) return std::unexpected(core.error());
    // The transforms are counted only when the line will be written.
    if (log::enabled(kLogTarget, log::Level::Info)) {
        log::info(kLogTarget, "Loaded {} transforms", (*core)->transform_registry->count());
    }
    return core;
}

platform::ServiceResult<void> create_tray(const shell::AppHandle& app) {
    TrayConfig config;
    config.menu = {
        TrayMenuEntry::item("settings", "Settings..."),
        TrayMenuEntry::separator(),
        TrayMenuEntry::item("quit", "Quit Varnel"),
    };
    config.image = tray_icon_image();
    config.tooltip = std::string(kTrayTooltip);
    config.menu_on_left_click = true;
    config.on_menu_event = [app](const std::string& id) { shell::handle_tray_menu_event(app, id); };
    auto tray = TrayIcon::build(std::move(config));
    if (!tray) return std::unexpected(tray.error());
    app.set_tray(std::move(*tray));
    // A missing tray host changes only the log line: the icon is already handed to the app, and
    // set-up goes on.
    if (TrayIcon::host_available()) {
        log::info(kLogTarget, "System tray created successfully");
    } else {
        log::warn(kLogTarget, "No system tray is running; the tray icon is not shown");
    }
    return {};
}

void register_hotkeys(const shell::AppHandle& app, const std::shared_ptr<app_core::AppCore>& core) {
    // Each binding stands alone: a failure at any step below logs a warning and moves on to the
    // next one.
    for (const auto& [hotkey, transform_id] : core->hotkey_manager->bindings()) {
        // config.json may hold a text written by hand or by an older version: it is
        // kept, but one that cannot work or would take a typing key is not grabbed.
        auto combo = hotkeys::parse_hotkey(hotkey);
        // A parse error is carried into the same kind of result as a failed check, so one warning
        // covers both.
        auto usable = combo ? hotkeys::check_global_hotkey(*combo) : Result<void>(std::unexpected(combo.error()));
        if (!usable) {
            log::warn(kLogTarget, "Skipped hotkey {} for {}: {}", hotkey, transform_id, usable.error().display());
            continue;
        }
        // Registration works from the canonical text, not the stored one, so the later log lines
        // may spell the combination differently from `hotkey`.
        std::string canonical = combo->to_canonical_string();
        auto shortcut = platform::parse_shortcut(canonical);
        if (!shortcut) {
            log::warn(kLogTarget, "Skipped hotkey {} for {}: {}", hotkey, transform_id, shortcut.error());
            continue;
        }
        auto registered =
            app.global_shortcuts().register_shortcut(*shortcut, shell::make_hotkey_handler(app, transform_id, core));
        if (!registered) {
            log::warn(kLogTarget, "Failed to register shortcut {}: {}", canonical, registered.error());
            continue;
        }
        log::info(kLogTarget, "Registered shortcut {} for {}", canonical, transform_id);
    }
}

namespace {

// The error with every quoted part left out: it may quote config.json, which can
// hold secrets (a custom API's headers).
std::string without_quoted_text(std::string_view text) {
    // For example, bad "a\"b" end becomes bad "…" end: the scan opens at the first quote, steps
    // over the backslash and the quote after it, and stops at the last one.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '"' && c != '`') {
            out += c;
            continue;
        }
        // Only the character that opened a part closes it, so a backtick inside double quotes is
        // dropped with the rest.
        std::size_t end = i + 1;
        while (end < text.size() && text[end] != c) end += text[end] == '\\' ? 2 : 1;
        // A quote that is never closed hides everything to the end of the text and still gets its
        // closing mark. `end` is then at or past the size, which ends the outer loop.
        out += c;
        out += "…";
        out += c;
        i = end;
    }
    return out;
}

// Each way of showing a window that cannot show its page tells the user why.
void notify_refusals(const shell::AppHandle& app, SettingsWindow& window) {
    window.on_refused([app](const std::string& reason) {
        app.notifier().show("Settings unavailable", reason, [](const std::string& error) {
            log::warn(kLogTarget, "Failed to show notification: {}", error);
        });
    });
}

}  // namespace

std::expected<void, shell::SetupError> setup_app(const shell::AppHandle& app) {
    auto core = init_app_state();
    if (!core) {
        // The two texts differ: the first holds debug() in full, the second display() with its
        // quoted parts cut. They must not be swapped.
        return std::unexpected(shell::SetupError{shell::SetupError::Kind::AppState,
                                          "Failed to initialize app state: " + core.error().debug(),
                                          "Failed to initialize app state: " + without_quoted_text(core.error().display())});
    }
    if (auto tray = create_tray(app); !tray) return std::unexpected(shell::SetupError{shell::SetupError::Kind::Hook, tray.error()});
    log::info(kLogTarget, "Notification permission state: {}",
              platform::permission_name(app.notifier().permission_state()));
    register_hotkeys(app, *core);
    // Has to come before make_page_route below, which needs the state in place. register_hotkeys
    // can run earlier because it takes the core as an argument.
    app.manage(*core);
    app.deep_links().listen([app](const std::string& payload) { shell::handle_deep_link_urls(app, payload); });
    if (shell::Window* window = app.get_window(shell::kMainWindow)) {
        (void)window->hide();
        window->on_window_event([window](shell::WindowEvent& event) { shell::hide_window_on_close(*window, event); });
        // The page starts when the window is first shown, with the state in place.
        if (auto* settings = dynamic_cast<SettingsWindow*>(window)) {
            // Set before either branch, since a show can be refused for the reason found here or
            // later, when the web host module fails to open.
            notify_refusals(app, *settings);
            // As root the page's engine would end the process: the window stays hidden.
            if (auto refusal = engine_start_refusal(EngineStartEnv::of_this_process())) {
                log::warn(kLogTarget, "The settings window cannot open: {}", *refusal);
                // No route is set on this path; load_page_module stops at the refusal before it
                // looks for one.
                settings->refuse_showing(*refusal);
            } else {
                settings->serve_page(make_page_route(app, std::string(shell::kMainWindow)),
                                     [app](bool suspended) { app.global_shortcuts().set_suspended(suspended); });
            }
        }
    }
    return {};
}

}  // namespace varnel::main

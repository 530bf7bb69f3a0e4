/*
 * Turns tray menu choices, close requests and deep links into showing, focusing or hiding a
 * window, or ending the program. The tray and deep link handlers look the window up by name at
 * each event, since it may be absent, while the close handler gets its window from the caller.
 * Deep link text goes through read_payload, which checks the entire list before the first URL is
 * acted on.
 */
#include "shell/event_handlers.h"

#include <optional>
#include <vector>

#include "base/debug_text.h"
#include "base/logging.h"
#include "formats/json_parse.h"
#include "shell/url.h"

namespace varnel::shell {

namespace {

constexpr std::string_view kLogTarget = "varnel";

// An empty array gives an empty list, which is valid and leads to no action. One item that is not
// a string or not an absolute URL makes the result nullopt, even after good ones.
std::optional<std::vector<ParsedUrl>> read_payload(std::string_view payload) {
    auto value = formats::json::parse(payload);
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<ParsedUrl> urls;
    for (const auto& item : *value) {
        if (!item.is_string()) return std::nullopt;
        auto url = parse_absolute_url(item.get_ref<const std::string&>());
        if (!url) return std::nullopt;
        urls.push_back(std::move(*url));
    }
    return urls;
}

}  // namespace

void handle_tray_menu_event(const AppHandle& app, std::string_view id) {
    log::info(kLogTarget, "Menu event: {}", base::debug_quote(id));
    if (id == "settings") {
        log::info(kLogTarget, "Opening settings window...");
        Window* window = app.get_window(kMainWindow);
        if (window == nullptr) {
            log::error(kLogTarget, "Main window not found!");
            return;
        }
        if (auto shown = window->show(); !shown) log::error(kLogTarget, "Failed to show window: {}", shown.error());
        // Focus is tried even when show failed, and each failure gets its own log line.
        if (auto focused = window->set_focus(); !focused) {
            log::error(kLogTarget, "Failed to focus window: {}", focused.error());
        }
    } else if (id == "quit") {
        log::info(kLogTarget, "Quitting application...");
        app.exit(0);
    }
}

void hide_window_on_close(Window& window, WindowEvent& event) {
    if (event.kind() != WindowEvent::Kind::CloseRequested) return;
    event.prevent_close();
    if (auto hidden = window.hide(); !hidden) log::error(kLogTarget, "Failed to hide window on close: {}", hidden.error());
}

// A plain suffix test on the path alone: "/open/settings" and the path of "varnel:settings" match,
// "/settings/" does not.
bool path_asks_for_settings(std::string_view path) { return path.ends_with("settings"); }

void handle_deep_link_urls(const AppHandle& app, std::string_view payload) {
    auto urls = read_payload(payload);
    if (!urls) return;
    for (const auto& url : *urls) {
        log::info(kLogTarget, "Received deep link: {}", url.href);
        if (!path_asks_for_settings(url.path)) continue;
        if (Window* window = app.get_window(kMainWindow)) {
            (void)window->show();
            (void)window->set_focus();
        }
    }
}

}  // namespace varnel::shell

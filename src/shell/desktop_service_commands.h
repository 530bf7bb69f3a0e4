#pragma once
// The desktop services' own commands ("plugin:" + service + "|" + command) as the
// settings window calls them. Each call is checked against the window's grants
// first: a refused call runs nothing and answers "Command <name> not allowed by
// ACL". Of the granted ones, the start-at-login commands (which the page uses),
// the clipboard's text commands and the application's name and version are
// served, and so are the folders of the page's Advanced rows
// (`path|resolve_directory` for "config", "plugins" and "home") and
// `shell|open`: http, https and mailto URLs, and file: URLs of exactly the
// configuration folder or its plugins folder. The rest of the grants name
// services that Varnel does not offer to its page and answer "Command <name> not found".
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/autostart.h"
#include "platform/clipboard.h"
#include "platform/url_opener.h"

namespace varnel::shell {

struct DesktopServices {
    platform::StartAtLogin* start_at_login = nullptr;
    platform::Clipboard* clipboard = nullptr;
    platform::UrlOpener* url_opener = nullptr;
    // The folders in use; unset when they cannot be found.
    std::optional<std::filesystem::path> config_dir;
    std::optional<std::filesystem::path> home_dir;
};

struct ServiceAnswer {
    bool ok = false;
    std::string text;  // compact JSON when ok, else the error text

    bool operator==(const ServiceAnswer&) const = default;
};

// True when the call needs no service at all: refused, or not served. Such calls
// are answered at once; the others may block and belong on a task thread.
bool answers_without_services(std::string_view command);

// Runs one call for the window with `window_label`. Blocks on the services.
ServiceAnswer run_desktop_service_command(std::string_view window_label, std::string_view command, const nlohmann::json& args,
                                const DesktopServices& services);

}  // namespace varnel::shell

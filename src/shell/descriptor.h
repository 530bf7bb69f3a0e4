#pragma once
// The application descriptor: the read-only record that tells the application
// layer what Varnel is. Its metadata, its one window (created hidden), and the
// settings of the services that take settings. The program's own code never reads
// it; the application layer does, when it builds the application.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace varnel::shell {

struct WindowConfig {
    std::string label;
    std::string url;  // the page; served once the settings page exists
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    bool center = false;
    bool visible = true;
    bool resizable = true;
};

struct AppDescriptor {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string description;
    std::vector<WindowConfig> windows;
    // Keyed by service name; only "deep-link" and "shell" have an entry.
    nlohmann::json service_settings;
};

// Straight-line construction of the built-in values; reads nothing.
AppDescriptor build_app_descriptor();

// The URL schemes the deep-link service serves, from its settings.
std::vector<std::string> deep_link_schemes(const AppDescriptor& descriptor);

}  // namespace varnel::shell

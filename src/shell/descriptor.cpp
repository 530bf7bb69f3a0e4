/*
 * Builds the built-in application description and reads the deep-link schemes back out of its JSON
 * settings; the nested keys written by the first function must match those the second looks up.
 */
#include "shell/descriptor.h"

#include "base/version.h"
#include "keychain/identity.h"

namespace varnel::shell {

AppDescriptor build_app_descriptor() {
    AppDescriptor d;
    d.product_name = "Varnel";
    d.version = std::string(kVersion);
    d.identifier = keychain::kAppIdentifier;
    d.description = "A clipboard transformation tool";
    d.windows.push_back(WindowConfig{
        .label = "main",
        .url = "index.html",
        .title = "Varnel",
        .width = 900,
        .height = 650,
        .min_width = 700,
        .min_height = 500,
        .center = true,
        .visible = false,
        .resizable = true,
    });
    d.service_settings = {
        {"deep-link", {{"desktop", {{"schemes", {"varnel"}}}}}},
        {"shell", {{"open", true}}},
    };
    return d;
}

std::vector<std::string> deep_link_schemes(const AppDescriptor& descriptor) {
    std::vector<std::string> schemes;
    const auto& settings = descriptor.service_settings;
    // Missing settings mean no schemes, not an error; a default-constructed descriptor holds JSON
    // null and returns here.
    if (!settings.is_object() || !settings.contains("deep-link")) return schemes;
    // value() returns a copy, or the empty fallback, and the reference keeps it alive for the
    // loop. It needs `deep-link` to be an object and throws otherwise.
    const auto& desktop = settings["deep-link"].value("desktop", nlohmann::json::object());
    for (const auto& scheme : desktop.value("schemes", nlohmann::json::array())) {
        if (scheme.is_string()) schemes.push_back(scheme.get<std::string>());
    }
    return schemes;
}

}  // namespace varnel::shell

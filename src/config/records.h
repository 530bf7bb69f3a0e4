#pragma once
// The configuration of the running program, as `config.json` holds it: the global
// switches, the saved state of single transforms and plugins, and the AI settings.
// API keys never stand here; the AI settings only record that a key is stored.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace varnel::config {

// Maps of the configuration are kept in key order so that saves are stable.
template <typename T>
using ConfigMap = std::map<std::string, T, std::less<>>;

struct GlobalSettings {
    bool auto_paste = false;
    bool show_notifications = true;
    bool start_on_login = false;
    bool show_in_dock = false;
    bool play_sound = false;

    // The five switches as one compact JSON object, in field order.
    std::string to_json_value() const;
    bool operator==(const GlobalSettings&) const = default;
};

// The saved state of one transform. The default is what a transform without an
// entry counts as: enabled, no hotkey.
struct TransformConfig {
    bool enabled = true;
    std::optional<std::string> hotkey;  // as the user gave it; none is written as null
    bool operator==(const TransformConfig&) const = default;
};

struct PluginConfig {
    bool enabled = true;
    ConfigMap<nlohmann::json> settings;  // the plugin's own, kept as read
    bool operator==(const PluginConfig&) const = default;
};

struct AiProviderConfig {
    std::string name;
    bool api_key_set = false;  // a key for this provider is in the credential store
    std::optional<std::string> model;
    bool operator==(const AiProviderConfig&) const = default;
};

struct AiConfig {
    std::optional<std::string> default_provider;
    bool enabled = false;
    ConfigMap<AiProviderConfig> providers;

    // AI is on and the default provider's entry says a key is stored. Does not ask
    // the credential store.
    bool has_api_key() const;
    bool operator==(const AiConfig&) const = default;
};

struct AppConfig {
    std::uint32_t version = 1;  // kept and written back; nothing else reads it
    GlobalSettings global;
    ConfigMap<TransformConfig> transforms;
    ConfigMap<PluginConfig> plugins;
    AiConfig ai;

    // The start-up read of config.json. A missing file is created with the
    // defaults (a failed save fails the load); an existing one is only read, never
    // written: Io when it cannot be read or is not UTF-8, Json when it breaks the
    // reading rules (config_json.h).
    static Result<AppConfig> load();
    // Writes the whole record to config.json, creating the folder when it is
    // missing; the old file is replaced only once the new one is complete on disk.
    Result<void> save() const;

    TransformConfig transform_config_or_default(std::string_view id) const;
    void put_transform_config(std::string_view id, TransformConfig config);
    PluginConfig plugin_config_or_default(std::string_view id) const;

    bool operator==(const AppConfig&) const = default;
};

}  // namespace varnel::config

#pragma once
// The plugin manifest: `plugin.json` (tried first) or `plugin.toml` in a plugin's
// folder, read by the strict rules into three records, and its validation.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "transforms/model.h"

namespace varnel::plugins {

// "0.1.0", the version of a plugin that names none.
std::string default_plugin_version();

struct PluginMetadata {
    std::string id;
    std::string name;
    std::string description;
    std::string version = default_plugin_version();
    std::optional<std::string> author;
    std::optional<std::string> homepage;
    std::optional<std::string> license;
    std::optional<std::string> min_app_version;
    std::optional<std::string> icon;
    std::vector<std::string> tags;

    bool operator==(const PluginMetadata&) const = default;
};

struct ManifestTransform {
    std::string id;
    std::string name;
    std::string description;
    std::vector<std::string> input_types;
    std::string output_type;
    transforms::RuntimeType runtime = transforms::RuntimeType::Native;
    std::optional<std::string> entry;  // stored; nothing runs it
    nlohmann::json config;             // stored; null when absent

    bool operator==(const ManifestTransform&) const = default;
};

struct PluginManifest {
    std::uint32_t version = 1;
    PluginMetadata plugin;
    std::vector<ManifestTransform> transforms;
    std::vector<std::string> dependencies;

    // Reads `plugin.json`, or `plugin.toml` when there is no `plugin.json`, as
    // Io, Json or TomlParse errors say; Plugin "No plugin manifest found in <quoted
    // dir>" when neither exists. Does not validate.
    static Result<PluginManifest> load_from_dir(const std::filesystem::path& dir);
    // Plugin errors: empty plugin id or name, an empty or repeated transform id.
    Result<void> validate() const;

    bool operator==(const PluginManifest&) const = default;
};

// The two readings of manifest text; errors come as the reader's text.
Result<PluginManifest> read_plugin_manifest_json(std::string_view text);
Result<PluginManifest> read_plugin_manifest_toml(std::string_view text);

}  // namespace varnel::plugins

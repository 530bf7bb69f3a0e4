#pragma once
// The plugins of the running program. At start-up `load_plugins` scans the
// `plugins` folder of the configuration folder (sub-folders in byte order of their
// names), reads and validates each manifest and keeps it; then
// `register_plugin_transforms` registers each plugin's transforms as
// `PluginTransform`s under "<plugin id>.<transform id>". A broken plugin is logged
// and skipped; nothing a plugin folder holds is run.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/fair_lock.h"
#include "plugins/manifest.h"
#include "plugins/runtime.h"
#include "transforms/registry.h"

namespace varnel::plugins {

class PluginRegistry {
public:
    using ManifestMap = std::unordered_map<std::string, PluginManifest>;
    using DirMap = std::unordered_map<std::string, std::filesystem::path>;
    using RuntimeMap = std::unordered_map<RuntimeType, std::shared_ptr<const PluginRuntime>>;

    PluginRegistry();
    PluginRegistry(const PluginRegistry&) = delete;
    PluginRegistry& operator=(const PluginRegistry&) = delete;

    // The ids of the plugins loaded by this call, in load order. Creates the plugins
    // folder (and loads nothing) when it is missing. Fails only when the folder
    // cannot be found, created or listed.
    Result<std::vector<std::string>> load_plugins();

    // The ids registered for the plugin, in manifest order; the first error ends the
    // run and keeps what was registered before it.
    Result<std::vector<std::string>> register_plugin_transforms(std::string_view plugin_id,
                                                                transforms::TransformRegistry& registry) const;

    // Read access for listings; hold the guard only while reading.
    base::FairRwLocked<ManifestMap>::ReadGuard manifests() const { return manifests_.read(); }
    std::optional<std::filesystem::path> plugin_dir(std::string_view plugin_id) const;
    // The runtime kinds plugin transforms may use (only Native).
    const RuntimeMap& runtimes() const { return runtimes_; }

private:
    Result<std::vector<std::string>> load_plugins_from(const std::filesystem::path& plugins_dir);
    Result<std::string> load_plugin(const std::filesystem::path& dir);

    RuntimeMap runtimes_;
    base::FairRwLocked<ManifestMap> manifests_;
    base::FairRwLocked<DirMap> plugin_dirs_;
};

// The plugin step of start-up: loads the plugins and registers the transforms of
// each, logging failures (target "varnel::plugins::registry") and going on without them.
void load_plugin_transforms(PluginRegistry& plugins, transforms::TransformRegistry& registry);

}  // namespace varnel::plugins

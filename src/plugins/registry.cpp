/*
 * Turns plugin folders into registered transforms in two steps. Loading lists the folders, parses
 * and validates each manifest, and stores it under its plugin id, with the folder kept in a second
 * map. Registration finds the stored manifest by id and hands one `PluginTransform` per entry to
 * the transform registry, so it has to follow loading. Each map has its own lock; `load_plugin`
 * writes both, while a lookup takes just the one it reads.
 */
#include "plugins/registry.h"

#include <algorithm>

#include "base/debug_text.h"
#include "base/logging.h"
#include "base/utf8.h"
#include "config/paths.h"
#include "plugins/plugin_transform.h"

namespace varnel::plugins {

namespace {

constexpr std::string_view kLogTarget = "varnel::plugins::registry";

std::string quoted(const std::filesystem::path& path) { return base::debug_quote(path.string()); }

// Plugin folders in byte order of their names (invalid UTF-8 read as U+FFFD).
Result<std::vector<std::filesystem::path>> plugin_folders(const std::filesystem::path& plugins_dir) {
    std::error_code ec;
    std::filesystem::directory_iterator it(plugins_dir, ec);
    if (ec) return std::unexpected(AppError::io(ec));
    std::vector<std::pair<std::string, std::filesystem::path>> folders;
    // On failure increment sets `ec` and makes the iterator equal to the end, so a listing that
    // broke off looks finished until `ec` is tested after the loop.
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const auto& path = it->path();
        // A separate code, so that an entry whose kind cannot be read does not disturb `ec`;
        // is_directory then answers false and the entry is skipped.
        std::error_code kind_ec;
        if (!std::filesystem::is_directory(path, kind_ec)) continue;
        folders.emplace_back(base::utf8::to_valid(path.filename().string()), path);
    }
    if (ec) return std::unexpected(AppError::io(ec));
    std::stable_sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::filesystem::path> paths;
    for (auto& [name, path] : folders) paths.push_back(std::move(path));
    return paths;
}

}  // namespace

// The keys decide which kinds may register: with Native alone, a Wasm, JavaScript or Ai entry is
// refused. Transforms run on separate objects from `make_runtime`.
PluginRegistry::PluginRegistry() { runtimes_.emplace(RuntimeType::Native, std::make_shared<NativeRuntime>()); }

Result<std::vector<std::string>> PluginRegistry::load_plugins() {
    auto dir = config::config_dir();
    if (!dir) return std::unexpected(dir.error());
    return load_plugins_from(*dir / "plugins");
}

Result<std::vector<std::string>> PluginRegistry::load_plugins_from(const std::filesystem::path& plugins_dir) {
    std::error_code ec;
    // exists also answers false when the check itself fails; create_directories then reports the
    // trouble.
    if (!std::filesystem::exists(plugins_dir, ec)) {
        log::info(kLogTarget, "Plugins directory does not exist, creating: {}", quoted(plugins_dir));
        std::filesystem::create_directories(plugins_dir, ec);
        if (ec) return std::unexpected(AppError::io(ec));
        return std::vector<std::string>{};
    }
    auto folders = plugin_folders(plugins_dir);
    if (!folders) return std::unexpected(folders.error());
    std::vector<std::string> loaded;
    for (const auto& folder : *folders) {
        // The first folder with an id wins, so byte order settles duplicates: if folders `a` and
        // `b` both declare id `x`, `a` loads and `b` is logged as already loaded.
        auto id = load_plugin(folder);
        if (!id) {
            log::warn(kLogTarget, "Failed to load plugin from {}: {}", quoted(folder), id.error().display());
            continue;
        }
        log::info(kLogTarget, "Loaded plugin: {}", *id);
        loaded.push_back(std::move(*id));
    }
    return loaded;
}

Result<std::string> PluginRegistry::load_plugin(const std::filesystem::path& dir) {
    auto manifest = PluginManifest::load_from_dir(dir);
    if (!manifest) return std::unexpected(manifest.error());
    if (auto valid = manifest->validate(); !valid) return std::unexpected(valid.error());
    // Copied now, because the manifest is moved into its map while the id is still needed for the
    // folder map and the answer.
    std::string id = manifest->plugin.id;
    // Lock order: manifests, then plugin_dirs (released the other way round).
    auto manifests = manifests_.write();
    auto dirs = plugin_dirs_.write();
    // The write lock spans this test and the insertion, so two concurrent loads cannot both find
    // the id free.
    if (manifests->contains(id)) return std::unexpected(AppError::plugin("Plugin '" + id + "' is already loaded"));
    manifests->emplace(id, std::move(*manifest));
    dirs->emplace(id, dir);
    return id;
}

Result<std::vector<std::string>> PluginRegistry::register_plugin_transforms(
    std::string_view plugin_id, transforms::TransformRegistry& registry) const {
    auto manifests = manifests_.read();  // held across the registrations
    auto it = manifests->find(std::string(plugin_id));
    if (it == manifests->end()) return std::unexpected(AppError::plugin_not_found(std::string(plugin_id)));
    std::vector<std::string> registered;
    for (const auto& t : it->second.transforms) {
        if (!runtimes_.contains(t.runtime)) {
            return std::unexpected(AppError::plugin("Unsupported runtime " +
                                                    std::string(transforms::runtime_debug_name(t.runtime)) +
                                                    " for transform " + t.id));
        }
        transforms::TransformInfo info;
        // Entry `upper` of plugin `acme` becomes `acme.upper`. NativeRuntime looks up the part
        // after the last dot, so the entry's id must end in a handler's name.
        info.id = std::string(plugin_id) + "." + t.id;
        info.name = t.name;
        info.description = t.description;
        info.input_types = t.input_types;
        info.output_type = t.output_type;
        info.source = transforms::TransformSource::plugin(std::string(plugin_id));
        info.enabled = true;
        info.runtime = t.runtime;
        std::string id = info.id;
        auto transform = std::make_unique<PluginTransform>(std::move(info), std::string(plugin_id),
                                                           make_runtime(t.runtime));
        if (auto ok = registry.register_transform(std::move(transform)); !ok) return std::unexpected(ok.error());
        registered.push_back(std::move(id));
    }
    return registered;
}

// Returns a copy, so the path stays valid after the read lock is released.
std::optional<std::filesystem::path> PluginRegistry::plugin_dir(std::string_view plugin_id) const {
    auto dirs = plugin_dirs_.read();
    auto it = dirs->find(std::string(plugin_id));
    if (it == dirs->end()) return std::nullopt;
    return it->second;
}

void load_plugin_transforms(PluginRegistry& plugins, transforms::TransformRegistry& registry) {
    auto ids = plugins.load_plugins();
    if (!ids) {
        log::warn(kLogTarget, "Failed to load plugins: {}", ids.error().display());
        return;
    }
    for (const auto& id : *ids) {
        if (auto registered = plugins.register_plugin_transforms(id, registry); !registered) {
            log::warn(kLogTarget, "Failed to register transforms from plugin '{}': {}", id,
                      registered.error().display());
        }
    }
}

}  // namespace varnel::plugins

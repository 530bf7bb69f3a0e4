/*
 * Lends out one AppConfig as copies and passes changes to it through callbacks that run on the
 * live record. The whole-record and per-entry setters are lambdas given to update(), which locks,
 * changes and saves. The change_ methods carry out the same three steps themselves, because they
 * also read their part back before the lock is released.
 */
#include "config/store.h"

namespace varnel::config {

Result<std::shared_ptr<ConfigStore>> ConfigStore::create() {
    auto config = AppConfig::load();
    if (!config) return std::unexpected(config.error());
    return std::make_shared<ConfigStore>(std::move(*config));
}

// The temporary from read() lives to the end of the return statement, so the copy is finished
// before the lock is let go. The getters below rely on the same.
AppConfig ConfigStore::get_config() const { return *config_.read(); }

GlobalSettings ConfigStore::get_global_settings() const { return config_.read()->global; }

TransformConfig ConfigStore::get_transform_config(std::string_view transform_id) const {
    return config_.read()->transform_config_or_default(transform_id);
}

PluginConfig ConfigStore::get_plugin_config(std::string_view plugin_id) const {
    return config_.read()->plugin_config_or_default(plugin_id);
}

AiConfig ConfigStore::get_ai_config() const { return config_.read()->ai; }

Result<void> ConfigStore::update(const std::function<void(AppConfig&)>& change) {
    auto config = config_.write();
    change(*config);
    return config->save();
}

Result<GlobalSettings> ConfigStore::change_global_settings(const std::function<void(GlobalSettings&)>& change) {
    auto config = config_.write();
    change(config->global);
    if (auto saved = config->save(); !saved) return std::unexpected(saved.error());
    // Copied while the write lock is still held, so the caller gets the part this call saved and
    // not a later writer's.
    return config->global;
}

Result<AiConfig> ConfigStore::change_ai_config(const std::function<void(AiConfig&)>& change) {
    auto config = config_.write();
    change(config->ai);
    if (auto saved = config->save(); !saved) return std::unexpected(saved.error());
    return config->ai;
}

Result<void> ConfigStore::update_global_settings(GlobalSettings settings) {
    return update([&](AppConfig& config) { config.global = settings; });
}

Result<void> ConfigStore::set_transform_enabled(std::string_view transform_id, bool enabled,
                                               std::optional<std::string> hotkey_in_force) {
    return update([&](AppConfig& config) {
        auto entry = config.transform_config_or_default(transform_id);
        // Asked before put_transform_config creates the entry. With no entry, enabled=false and a
        // hotkey "F5", the stored entry is disabled with "F5"; with an entry present, the argument
        // is ignored.
        if (!config.transforms.contains(transform_id)) entry.hotkey = std::move(hotkey_in_force);
        entry.enabled = enabled;
        config.put_transform_config(transform_id, std::move(entry));
    });
}

Result<void> ConfigStore::set_transform_hotkey(std::string_view transform_id, std::optional<std::string> hotkey) {
    return update([&](AppConfig& config) {
        // Starting from the current entry keeps its enabled flag. A nullopt hotkey still leaves an
        // entry behind, so set_transform_enabled later finds it and does not bring the old hotkey
        // back.
        auto entry = config.transform_config_or_default(transform_id);
        entry.hotkey = std::move(hotkey);
        config.put_transform_config(transform_id, std::move(entry));
    });
}

Result<void> ConfigStore::set_plugin_enabled(std::string_view plugin_id, bool enabled) {
    return update([&](AppConfig& config) {
        auto entry = config.plugin_config_or_default(plugin_id);
        entry.enabled = enabled;
        config.plugins.insert_or_assign(std::string(plugin_id), std::move(entry));
    });
}

Result<void> ConfigStore::set_ai_config(AiConfig ai) {
    return update([&](AppConfig& config) { config.ai = std::move(ai); });
}

}  // namespace varnel::config

#pragma once
// The one configuration of the running program, behind one fair reader-writer
// lock. Getters copy under the read lock. Every change holds the write lock from
// before the change until its save has finished, so saves never overlap, each
// written file holds one complete record with every change made before it, and a
// read-modify-write cannot lose a concurrent change. A change is not undone when
// its save fails: the next successful save writes it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/fair_lock.h"
#include "config/records.h"

namespace varnel::config {

class ConfigStore {
public:
    explicit ConfigStore(AppConfig config) : config_(std::move(config)) {}
    ConfigStore(const ConfigStore&) = delete;
    ConfigStore& operator=(const ConfigStore&) = delete;

    // The store of the process: AppConfig::load behind the lock; fails exactly
    // when the load fails.
    static Result<std::shared_ptr<ConfigStore>> create();

    AppConfig get_config() const;
    GlobalSettings get_global_settings() const;
    // The transform's entry, or the entry default (enabled, no hotkey); creates none.
    TransformConfig get_transform_config(std::string_view transform_id) const;
    PluginConfig get_plugin_config(std::string_view plugin_id) const;
    AiConfig get_ai_config() const;

    // Setters: change, then save, under one write lock; the result is the save's.
    Result<void> update_global_settings(GlobalSettings settings);
    // An absent entry is created with `hotkey_in_force`, the hotkey the transform
    // has now (its default when never changed): switching a transform must not
    // clear its hotkey. An existing entry keeps its own.
    Result<void> set_transform_enabled(std::string_view transform_id, bool enabled,
                                       std::optional<std::string> hotkey_in_force);
    Result<void> set_transform_hotkey(std::string_view transform_id, std::optional<std::string> hotkey);
    Result<void> set_plugin_enabled(std::string_view plugin_id, bool enabled);
    Result<void> set_ai_config(AiConfig config);

    // Read-modify-write under one write lock: `change` sees the record as it
    // stands, and the save follows before anyone else may read or change it.
    // `change` must not call the store or take other locks.
    Result<void> update(const std::function<void(AppConfig&)>& change);
    // The same for one part, answering the part as saved (e.g. one switch flipped
    // by its name, or a provider's key flag set).
    Result<GlobalSettings> change_global_settings(const std::function<void(GlobalSettings&)>& change);
    Result<AiConfig> change_ai_config(const std::function<void(AiConfig&)>& change);

private:
    base::FairRwLocked<AppConfig> config_;
};

}  // namespace varnel::config

/*
 * Registers handlers and answers lookups from two structures that are filled together: the map
 * serves get and count, the list serves the descriptor methods. Registration takes both locks, map
 * before list; the other methods here take one, so no two of them wait for each other in opposite
 * order. Lookups return copies or shared pointers, so a caller keeps no reference into guarded
 * data.
 */
#include "transforms/registry.h"

#include <mutex>
#include <shared_mutex>

namespace varnel::transforms {

Result<void> TransformRegistry::register_transform(std::unique_ptr<TransformHandler> transform) {
    TransformInfo info = transform->info();
    // Both locks are held until the return, so a reader that finds the new id in one structure
    // also finds it in the other. A duplicate id returns before either is changed.
    std::unique_lock map_guard(map_lock_);
    std::unique_lock list_guard(list_lock_);
    if (map_.contains(info.id)) {
        return std::unexpected(AppError::transform("Transform with ID '" + info.id + "' already registered"));
    }
    // The map key is a separate copy because info is moved into the list afterwards.
    std::string id = info.id;
    map_.emplace(std::move(id), std::shared_ptr<const TransformHandler>(std::move(transform)));
    list_.push_back(std::move(info));
    return {};
}

std::shared_ptr<const TransformHandler> TransformRegistry::get(std::string_view id) const {
    std::shared_lock guard(map_lock_);
    auto it = map_.find(id);
    if (it == map_.end()) return nullptr;
    // The returned pointer shares ownership, so the handler stays alive after the lock is
    // released.
    return it->second;
}

std::vector<TransformInfo> TransformRegistry::list() const {
    std::shared_lock guard(list_lock_);
    return list_;
}

std::optional<TransformInfo> TransformRegistry::descriptor(std::string_view id) const {
    std::shared_lock guard(list_lock_);
    for (const auto& info : list_) {
        if (info.id == id) return info;
    }
    return std::nullopt;
}

Result<void> TransformRegistry::set_enabled(std::string_view id, bool enabled) {
    std::unique_lock guard(list_lock_);
    for (auto& info : list_) {
        if (info.id == id) {
            info.enabled = enabled;
            return {};
        }
    }
    return std::unexpected(AppError::transform_not_found(std::string(id)));
}

Result<std::optional<std::pair<std::string, std::string>>> TransformRegistry::set_hotkey(
    std::string_view id, std::optional<std::string> hotkey) {
    std::unique_lock guard(list_lock_);
    std::optional<std::pair<std::string, std::string>> taken;
    if (hotkey) {
        for (auto& info : list_) {
            // The id check keeps a transform that is given its own current hotkey again from being
            // reported as the loser. If A holds "Ctrl+1" and B is given it, A ends with none and
            // the answer is A's id and name.
            if (info.id != id && info.hotkey && *info.hotkey == *hotkey) {
                taken.emplace(info.id, info.name);
                info.hotkey.reset();
                break;
            }
        }
    }
    for (auto& info : list_) {
        if (info.id == id) {
            info.hotkey = std::move(hotkey);
            return taken;
        }
    }
    return std::unexpected(AppError::transform_not_found(std::string(id)));
}

std::size_t TransformRegistry::count() const {
    std::shared_lock guard(map_lock_);
    return map_.size();
}

}  // namespace varnel::transforms

#pragma once
// The transforms of the running process: every object under its id, and a copy of
// every descriptor in registration order, each part behind its own fair lock.
// Enabling and hotkey changes touch only the descriptor copies.
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/fair_lock.h"
#include "transforms/model.h"

namespace varnel::transforms {

class TransformRegistry {
public:
    TransformRegistry() = default;
    TransformRegistry(const TransformRegistry&) = delete;
    TransformRegistry& operator=(const TransformRegistry&) = delete;

    // Refuses an id that is already registered; the refused object is dropped.
    Result<void> register_transform(std::unique_ptr<TransformHandler> transform);
    // Creates the builtin catalogue and registers it, logging (and skipping) failures.
    void register_builtins();

    std::shared_ptr<const TransformHandler> get(std::string_view id) const;
    std::vector<TransformInfo> list() const;
    // A copy of the descriptor of `id` as it stands now, or none.
    std::optional<TransformInfo> descriptor(std::string_view id) const;
    Result<void> set_enabled(std::string_view id, bool enabled);
    // Sets (or clears) the hotkey of `id`; another descriptor holding the same text
    // loses it, and its (id, name) is the answer.
    Result<std::optional<std::pair<std::string, std::string>>> set_hotkey(std::string_view id,
                                                                          std::optional<std::string> hotkey);
    std::size_t count() const;

private:
    struct Hash {
        using is_transparent = void;
        // Seeded per registry, so the map's order carries no meaning.
        std::size_t seed;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s) ^ seed; }
    };
    using Map = std::unordered_map<std::string, std::shared_ptr<const TransformHandler>, Hash, std::equal_to<>>;

    mutable base::FairRwLock map_lock_;
    Map map_{0, Hash{reinterpret_cast<std::size_t>(this) * 0x9E3779B97F4A7C15ull}};
    mutable base::FairRwLock list_lock_;
    std::vector<TransformInfo> list_;
};

}  // namespace varnel::transforms

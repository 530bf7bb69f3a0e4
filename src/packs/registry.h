#pragma once
// The packs of the running program: the list sorted by `order` and a map from each
// transform id to the pack that names it, each behind its own fair lock. Every
// answer is a copy. Lock order wherever both are taken: the map's, then the list's.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/fair_lock.h"
#include "packs/model.h"

namespace varnel::packs {

// The summary of one pack that the settings page shows.
struct PackInfo {
    std::string id;
    std::string name;
    std::string description;
    std::vector<std::string> features;
    std::size_t transform_count = 0;
    bool coming_soon = false;
    std::optional<std::string> icon;
    std::optional<std::string> color;

    static PackInfo from_manifest(const PackManifest& pack);
    bool operator==(const PackInfo&) const = default;
};

// Keys in declaration order; absent icon and color are written as null.
nlohmann::ordered_json to_json(const PackInfo& info);

class PackRegistry {
public:
    PackRegistry() = default;
    PackRegistry(const PackRegistry&) = delete;
    PackRegistry& operator=(const PackRegistry&) = delete;

    // Fills the registry from `load_packs_config` (falling back to the built-in
    // manifest once more when that fails); an error leaves it unchanged.
    Result<void> load();
    // Replaces the contents with the packs of `config` (what `load` does once it has one).
    void load_config(const PacksConfig& config);

    std::vector<PackManifest> get_all_packs() const;
    std::optional<PackManifest> get_pack(std::string_view pack_id) const;
    std::optional<PackManifest> get_pack_for_transform(std::string_view transform_id) const;
    bool is_transform_coming_soon(std::string_view transform_id) const;
    std::optional<PackInfo> get_pack_info(std::string_view pack_id) const;
    std::vector<PackInfo> get_all_pack_info() const;

private:
    std::optional<PackManifest> find_pack(std::string_view pack_id) const;  // list lock held by caller

    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    mutable base::FairRwLock map_lock_;
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> transform_map_;
    mutable base::FairRwLock list_lock_;
    std::vector<PackManifest> packs_;
};

}  // namespace varnel::packs

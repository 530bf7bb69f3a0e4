/*
 * Keeps the loaded packs and answers lookups by pack id or transform id. load obtains a manifest
 * and hands it to load_config, which rebuilds the id map and the sorted list together. A lookup by
 * transform goes through the map to a pack id and then through the list to the pack; the other
 * lookups read the list alone. Until a load succeeds, lookups find nothing.
 */
#include "packs/registry.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "base/logging.h"
#include "packs/manifest.h"

namespace varnel::packs {

namespace {
constexpr std::string_view kLogTarget = "varnel::packs::registry";
}

PackInfo PackInfo::from_manifest(const PackManifest& pack) {
    // The count includes repeats within transforms: a, a, b plus a details entry for c gives 4.
    return PackInfo{pack.id,           pack.name,   pack.description, pack.features, pack.all_transform_ids().size(),
                    pack.coming_soon, pack.icon, pack.color};
}

nlohmann::ordered_json to_json(const PackInfo& info) {
    auto optional = [](const std::optional<std::string>& text) {
        return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
    };
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = info.id;
    out["name"] = info.name;
    out["description"] = info.description;
    out["features"] = info.features;
    out["transform_count"] = info.transform_count;
    out["coming_soon"] = info.coming_soon;
    out["icon"] = optional(info.icon);
    out["color"] = optional(info.color);
    return out;
}

Result<void> PackRegistry::load() {
    auto config = load_packs_config();
    if (!config) {
        log::warn(kLogTarget, "Failed to load packs config: {}, using embedded", config.error().display());
        config = load_embedded_packs();
        if (!config) return std::unexpected(config.error());
    }
    load_config(*config);
    return {};
}

void PackRegistry::load_config(const PacksConfig& config) {
    // Both locks are held exclusively until the end, so no reader sees the new map with the old
    // list.
    std::unique_lock map_guard(map_lock_);
    std::unique_lock list_guard(list_lock_);
    transform_map_.clear();
    packs_.clear();
    for (const auto& pack : config.packs) {
        // Built before the sort: the last pack in manifest order wins an id.
        for (auto id : pack.all_transform_ids()) transform_map_.insert_or_assign(std::string(id), pack.id);
        packs_.push_back(pack);
    }
    // Packs of equal order keep their manifest order: A with 2, B with 0 and C with 0 become B, C,
    // A.
    std::stable_sort(packs_.begin(), packs_.end(),
                     [](const PackManifest& a, const PackManifest& b) { return a.order < b.order; });
    log::info(kLogTarget, "Loaded {} packs with {} transform mappings", packs_.size(), transform_map_.size());
}

// When packs share an id, the first in sorted order is returned, which need not be the one whose
// transforms filled the map.
std::optional<PackManifest> PackRegistry::find_pack(std::string_view pack_id) const {
    for (const auto& pack : packs_) {
        if (pack.id == pack_id) return pack;
    }
    return std::nullopt;
}

std::vector<PackManifest> PackRegistry::get_all_packs() const {
    std::shared_lock guard(list_lock_);
    return packs_;
}

std::optional<PackManifest> PackRegistry::get_pack(std::string_view pack_id) const {
    std::shared_lock guard(list_lock_);
    return find_pack(pack_id);
}

std::optional<PackManifest> PackRegistry::get_pack_for_transform(std::string_view transform_id) const {
    std::shared_lock map_guard(map_lock_);
    auto it = transform_map_.find(transform_id);
    if (it == transform_map_.end()) return std::nullopt;
    // The map lock stays held here: load_config could otherwise clear the map in between, leaving
    // the iterator dangling and the id out of step with the list.
    std::shared_lock list_guard(list_lock_);
    return find_pack(it->second);
}

bool PackRegistry::is_transform_coming_soon(std::string_view transform_id) const {
    auto pack = get_pack_for_transform(transform_id);
    // Only the details entry of the transform counts. A pack marked coming_soon as a whole does
    // not make its transforms so.
    return pack && pack->transform_coming_soon(transform_id);
}

std::optional<PackInfo> PackRegistry::get_pack_info(std::string_view pack_id) const {
    auto pack = get_pack(pack_id);
    if (!pack) return std::nullopt;
    return PackInfo::from_manifest(*pack);
}

std::vector<PackInfo> PackRegistry::get_all_pack_info() const {
    std::shared_lock guard(list_lock_);
    std::vector<PackInfo> infos;
    infos.reserve(packs_.size());
    for (const auto& pack : packs_) infos.push_back(PackInfo::from_manifest(pack));
    return infos;
}

}  // namespace varnel::packs

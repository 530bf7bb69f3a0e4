#pragma once
// The records of the pack manifest: packs group transform ids for the settings
// page, with feature lines and per-transform "coming soon" details.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::packs {

// "1.0.0", the version of a pack that names none.
std::string default_pack_version();

struct PackTransformInfo {
    std::string transform_id;
    bool coming_soon = false;
    std::optional<std::string> release_version;

    bool operator==(const PackTransformInfo&) const = default;
};

struct PackManifest {
    std::string id;
    std::string name;
    std::string description;
    std::string version = default_pack_version();
    std::vector<std::string> features;
    std::vector<std::string> transforms;
    std::vector<PackTransformInfo> transform_details;
    bool coming_soon = false;
    std::uint32_t order = 0;
    std::optional<std::string> icon;
    std::optional<std::string> color;

    // `transforms` with its repeats, then the ids of `transform_details` not yet
    // named. The views point into this pack.
    std::vector<std::string_view> all_transform_ids() const;
    // The `coming_soon` of the first details entry for the id; false without one.
    bool transform_coming_soon(std::string_view transform_id) const;

    bool operator==(const PackManifest&) const = default;
};

struct PacksConfig {
    std::vector<PackManifest> packs;
};

}  // namespace varnel::packs

#pragma once
// The pack listing the settings page shows: each pack with the state of its
// registered transforms.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "packs/registry.h"
#include "transforms/model.h"

namespace varnel::app_core {

// One transform of one pack: its descriptor with the state that runs (enabled
// flag and the hotkey manager's binding), and whether this pack announces it.
struct PackTransformStatus {
    transforms::TransformInfo info;
    bool enabled = true;
    std::optional<std::string> hotkey;  // display form
    bool is_coming_soon = false;
};

struct PackWithTransforms {
    packs::PackInfo pack;
    std::vector<PackTransformStatus> transforms;
};

// The listing row's nine keys with `enabled` and `hotkey` from the status, then
// "is_coming_soon".
nlohmann::ordered_json to_json(const PackTransformStatus& status);
// {"pack": PackInfo, "transforms": [PackTransformStatus, ...]}
nlohmann::ordered_json to_json(const PackWithTransforms& pack);
nlohmann::ordered_json to_json(const std::vector<PackWithTransforms>& packs);

}  // namespace varnel::app_core

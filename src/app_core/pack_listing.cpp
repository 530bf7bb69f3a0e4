/*
 * Builds the pack listing's JSON by nesting: the list overload calls the pack one, which calls the
 * transform one. Ordered JSON keeps insertion order, so the order of assignments is the key order.
 */
#include "app_core/pack_listing.h"

#include "transforms/model_json.h"

namespace varnel::app_core {

nlohmann::ordered_json to_json(const PackTransformStatus& status) {
    nlohmann::ordered_json object = transforms::to_json(transforms::TransformEntry{status.info, status.enabled, status.hotkey});
    object["is_coming_soon"] = status.is_coming_soon;
    return object;
}

nlohmann::ordered_json to_json(const PackWithTransforms& pack) {
    // Made an array explicitly, so a pack without transforms gives [] and not null.
    nlohmann::ordered_json transforms = nlohmann::ordered_json::array();
    for (const auto& status : pack.transforms) transforms.push_back(to_json(status));
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["pack"] = packs::to_json(pack.pack);
    object["transforms"] = std::move(transforms);
    return object;
}

nlohmann::ordered_json to_json(const std::vector<PackWithTransforms>& packs) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& pack : packs) array.push_back(to_json(pack));
    return array;
}

}  // namespace varnel::app_core

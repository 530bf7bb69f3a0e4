/*
 * Answers questions about one pack's transforms by combining its plain id list with its details
 * entries, which may name ids the list lacks.
 */
#include "packs/model.h"

#include <unordered_set>

namespace varnel::packs {

std::string default_pack_version() { return "1.0.0"; }

std::vector<std::string_view> PackManifest::all_transform_ids() const {
    std::vector<std::string_view> ids(transforms.begin(), transforms.end());
    std::unordered_set<std::string_view> seen(ids.begin(), ids.end());
    for (const auto& detail : transform_details) {
        // insert reports true only for a new id: transforms a, a, b with details b, c, c give a,
        // a, b, c.
        if (seen.insert(detail.transform_id).second) ids.push_back(detail.transform_id);
    }
    return ids;
}

bool PackManifest::transform_coming_soon(std::string_view transform_id) const {
    for (const auto& detail : transform_details) {
        if (detail.transform_id == transform_id) return detail.coming_soon;
    }
    return false;
}

}  // namespace varnel::packs

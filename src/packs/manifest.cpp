/*
 * Turns manifest text into a PacksConfig and picks which copy of the manifest supplies it.
 * read_packs_config parses the JSON and then the record readers nest: the packs list is read with
 * read_pack, whose transform_details list is read with read_detail. Each reader returns a filled
 * record or an error, never a half-filled record. Both loaders go through read_packs_config, so
 * the external and the built-in text are held to the same rules.
 */
#include "packs/manifest.h"

#include "base/logging.h"
#include "base/text_file.h"
#include "config/paths.h"
#include "formats/json_reader.h"
#include "formats/record_reader.h"
#include "packs/embedded_packs.h"

namespace varnel::packs {

namespace {

using namespace formats::records;
using formats::SourceValue;

constexpr std::string_view kLogTarget = "varnel::packs::manifest";
// Far above any real manifest (a few kilobytes), and low enough that reading one
// into a document tree stays within tens of megabytes; a larger file is unreadable.
constexpr std::size_t kMaxManifestBytes = 1024 * 1024;

Read<PackTransformInfo> read_detail(const SourceValue& value) {
    PackTransformInfo info;
    // The entries refer to the members of the local record, so read_record fills it in place and
    // it must outlive the table.
    const Field fields[] = {
        {"transform_id", Need::Required, text(info.transform_id)},
        {"coming_soon", Need::Optional, boolean(info.coming_soon)},
        {"release_version", Need::Optional, optional_text(info.release_version)},
    };
    if (auto ok = read_record(value, {"PackTransformInfo"}, fields); !ok) return std::unexpected(ok.error());
    return info;
}

Read<PackManifest> read_pack(const SourceValue& value) {
    PackManifest pack;
    // An optional key that is absent leaves the member's initial value: a pack with only id, name
    // and description gets version "1.0.0", order 0 and empty lists.
    const Field fields[] = {
        {"id", Need::Required, text(pack.id)},
        {"name", Need::Required, text(pack.name)},
        {"description", Need::Required, text(pack.description)},
        {"version", Need::Optional, text(pack.version)},
        {"features", Need::Optional, text_list(pack.features)},
        {"transforms", Need::Optional, text_list(pack.transforms)},
        {"transform_details", Need::Optional, list_of<PackTransformInfo>(pack.transform_details, read_detail)},
        {"coming_soon", Need::Optional, boolean(pack.coming_soon)},
        {"order", Need::Optional, unsigned32(pack.order)},
        {"icon", Need::Optional, optional_text(pack.icon)},
        {"color", Need::Optional, optional_text(pack.color)},
    };
    if (auto ok = read_record(value, {"PackManifest"}, fields); !ok) return std::unexpected(ok.error());
    return pack;
}

}  // namespace

std::expected<PacksConfig, formats::ReadError> read_packs_config(std::string_view text) {
    auto value = formats::read_json(text);
    // Text that is not valid JSON and JSON of the wrong shape both come back as a ReadError, so
    // callers handle one error type.
    if (!value) return std::unexpected(value.error());
    PacksConfig config;
    const Field fields[] = {{"packs", Need::Required, list_of<PackManifest>(config.packs, read_pack)}};
    if (auto ok = read_record(*value, {"PacksConfig"}, fields); !ok) return std::unexpected(ok.error());
    return config;
}

std::string_view embedded_packs_text() { return generated::kPacksJson; }

Result<PacksConfig> load_embedded_packs() {
    auto config = read_packs_config(embedded_packs_text());
    if (!config) {
        return std::unexpected(
            AppError::config("Failed to parse embedded packs.json: " + formats::json_error_text(config.error())));
    }
    // The reader's result and this one have different error types, so the packs are moved from one
    // into the other instead of being copied.
    return std::move(*config);
}

Result<PacksConfig> load_packs_config() {
    // Whatever keeps the external copy from being used (no folder, no file, a read
    // or parse failure) falls back to the built-in one without a word.
    if (auto dir = config::config_dir()) {
        if (auto text = base::read_text_file(*dir / "packs.json", kMaxManifestBytes)) {
            // An external manifest replaces the built-in packs as a whole; the two are not merged.
            if (auto config = read_packs_config(*text)) {
                log::info(kLogTarget, "Loaded packs from external file");
                return std::move(*config);
            }
        }
    }
    return load_embedded_packs();
}

}  // namespace varnel::packs

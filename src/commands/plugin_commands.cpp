// The plugin and pack commands.
#include "app_core/app_core.h"
#include "commands/args.h"
#include "commands/bodies.h"
#include "commands/records.h"

namespace varnel::commands::bodies {

namespace {

using transforms::TransformSource;

// Plugin transforms are registered, listed and switched under this id.
std::string dotted_id(std::string_view plugin_id, std::string_view transform_id) {
    // Both parts go in unchanged: plugin "acme" and transform "upper" give "acme.upper". Listings
    // are searched by this full id, so every place that needs it must build it here.
    std::string id(plugin_id);
    id += '.';
    id += transform_id;
    return id;
}

// Fills in what the manifest alone can tell. The `enabled` value of true is only a placeholder,
// which get_plugins overwrites from the config store.
PluginSummary summary_of(const plugins::PluginManifest& manifest) {
    const auto& meta = manifest.plugin;
    // The values are matched to PluginSummary by position, so a field added or moved in records.h
    // must be added or moved here too.
    PluginSummary summary{meta.id, meta.name, meta.description, meta.version, meta.author, true,
                          manifest.transforms.size(), {}};
    summary.transform_ids.reserve(manifest.transforms.size());
    for (const auto& transform : manifest.transforms) summary.transform_ids.push_back(dotted_id(meta.id, transform.id));
    return summary;
}

// Starting from an explicit array makes an empty pack list come out as [] and not as null.
nlohmann::ordered_json pack_list(const std::vector<packs::PackInfo>& infos) {
    auto array = nlohmann::ordered_json::array();
    for (const auto& info : infos) array.push_back(packs::to_json(info));
    return array;
}

}  // namespace

// Works in two passes: the summaries are built from the registry's manifests first, then each gets
// its switch state from the config store.
Answer get_plugins(const Call& call) {
    auto& state = call.state();
    std::vector<PluginSummary> summaries;
    {
        // The manifests handle lives only to the end of this block, before the config store is
        // asked. The summaries own their strings, so they stay usable afterwards.
        auto manifests = state.plugin_registry->manifests();
        summaries.reserve(manifests->size());
        for (const auto& [id, manifest] : *manifests) summaries.push_back(summary_of(manifest));
    }
    auto array = nlohmann::ordered_json::array();
    for (auto& summary : summaries) {
        summary.enabled = state.config_store->get_plugin_config(summary.id).enabled;
        array.push_back(to_json(summary));
    }
    return Answer::value(array);
}

// Joins three sources: the manifest gives the texts and types, the config store the plugin's
// switch, and the application's transform listing the state and hotkey of each transform. A plugin
// id without a manifest is answered with null, not with an error.
Answer get_plugin_details(const Call& call) {
    auto read = args::read(call.command, call.args, args::Text{"pluginId"});
    if (!read) return Answer::error(read.error());
    const std::string& plugin_id = std::get<0>(*read);
    auto& state = call.state();
    std::optional<plugins::PluginManifest> manifest;
    {
        auto manifests = state.plugin_registry->manifests();
        // The manifest is copied out, because the handle that the iterator points into is gone
        // after this block.
        if (auto it = manifests->find(plugin_id); it != manifests->end()) manifest = it->second;
    }
    if (!manifest) return Answer::null();

    const auto& meta = manifest->plugin;
    // Filled by position in the field order of PluginDetails; the empty last value is the
    // transform list that the loop below fills.
    PluginDetails details{meta.id,       meta.name,    meta.description,
                          meta.version,  meta.author,  meta.homepage,
                          meta.license,  state.config_store->get_plugin_config(plugin_id).enabled,
                          {}};
    // Fetched once, so that all rows are compared with the same listing.
    const auto listing = state.list_transforms();
    for (const auto& transform : manifest->transforms) {
        transforms::TransformEntry row;
        // Must be the full id, since the search below compares it with the ids of registered
        // transforms; the manifest's bare "upper" would not match "acme.upper".
        row.info.id = dotted_id(plugin_id, transform.id);
        row.info.name = transform.name;
        row.info.description = transform.description;
        row.info.input_types = transform.input_types;
        row.info.output_type = transform.output_type;
        row.info.source = TransformSource::plugin(plugin_id);
        row.info.runtime = transform.runtime;
        // A transform that never registered is listed switched off, without a hotkey.
        row.enabled = false;
        for (const auto& entry : listing) {
            if (entry.info.id == row.info.id) {
                row.enabled = entry.enabled;
                row.hotkey = entry.hotkey;
                break;
            }
        }
        // The entry carries the switch and the hotkey twice, in the row and in its info. Both are
        // set from the row after the search, so they agree whether or not a match was found.
        row.info.enabled = row.enabled;
        row.info.hotkey = row.hotkey;
        details.transforms.push_back(std::move(row));
    }
    return Answer::value(to_json(details));
}

// The plugin's own flag is saved first, and an error there returns before any transform is
// touched. After that the answer is null.
Answer set_plugin_enabled(const Call& call) {
    auto read = args::read(call.command, call.args, args::Text{"pluginId"}, args::Boolean{"enabled"});
    if (!read) return Answer::error(read.error());
    const auto& [plugin_id, enabled] = *read;
    auto& state = call.state();
    if (auto saved = state.config_store->set_plugin_enabled(plugin_id, enabled); !saved) {
        return Answer::error(saved.error().display());
    }
    // Each of the plugin's transforms follows; a failure there is not the answer.
    for (const auto& entry : state.list_transforms()) {
        // Both kind and plugin id must match, so built-in transforms and those of other plugins
        // keep their state. For a match, the listed hotkey is handed to the config store along
        // with the new flag.
        const auto& source = entry.info.source;
        if (source.kind != TransformSource::Kind::Plugin || source.plugin_id != plugin_id) continue;
        (void)state.transform_registry->set_enabled(entry.info.id, enabled);
        (void)state.config_store->set_transform_enabled(entry.info.id, enabled, entry.hotkey);
    }
    return Answer::null();
}

Answer get_packs(const Call& call) { return Answer::value(pack_list(call.state().get_packs())); }

// A missing or mistyped packId is an error, while a well-formed id that names no pack is answered
// with null.
Answer get_pack(const Call& call) {
    auto read = args::read(call.command, call.args, args::Text{"packId"});
    if (!read) return Answer::error(read.error());
    auto pack = call.state().get_pack(std::get<0>(*read));
    return pack ? Answer::value(packs::to_json(*pack)) : Answer::null();
}

}  // namespace varnel::commands::bodies

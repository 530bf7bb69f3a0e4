// The operations the hotkey pipeline and the settings page's commands call.
#include "app_core/app_core.h"
#include "app_core/log_target.h"
#include "base/debug_text.h"
#include "base/logging.h"
#include "base/task_guard.h"
#include "hotkeys/combo.h"
#include "hotkeys/key_names.h"

namespace varnel::app_core {
namespace {

using transforms::ClipboardContent;
using transforms::TransformInfo;
using transforms::TransformResult;

constexpr std::string_view kCustomApiId = "custom_api";

// The flag that runs is the registry's; a saved entry sets it at start-up and
// every change sets both, so only a transform without an entry needs the registry's.
bool listed_enabled(const config::ConfigMap<config::TransformConfig>& saved, const TransformInfo& descriptor) {
    auto entry = saved.find(descriptor.id);
    return entry != saved.end() ? entry->second.enabled : descriptor.enabled;
}

}  // namespace

Result<TransformResult> AppCore::execute_transform(std::string_view transform_id, ClipboardContent content) const {
    auto transform = transform_registry->get(transform_id);
    if (!transform) return std::unexpected(AppError::transform_not_found(std::string(transform_id)));
    const TransformInfo& info = transform->info();
    // The object's own flag is fixed at creation; the registry's is the one in force.
    auto current = transform_registry->descriptor(transform_id);
    if (!(current ? current->enabled : info.enabled)) {
        return TransformResult::failed("Transform '" + info.id + "' is disabled");
    }
    if (!transform->can_handle(content)) {
        return TransformResult::failed("Clipboard content is not compatible with transform '" + info.id + "' (expected " +
                              base::debug_quoted_list(info.input_types) + ")");
    }
    log::info(kLogTarget, "Executing transform: {}", transform_id);
    // Whatever the transform throws on hostile input (a failed allocation
    // included) ends this run with an error, never the program.
    auto result = base::run_guarded([&] { return transform->execute(content); });
    if (!result) return result;
    if (result->success) {
        log::info(kLogTarget, "Transform succeeded");
    } else {
        log::warn(kLogTarget, "Transform failed: {}", result->error.value_or("unknown error"));
    }
    return result;
}

config::GlobalSettings AppCore::get_settings() const { return config_store->get_global_settings(); }

Result<void> AppCore::update_settings(config::GlobalSettings settings) {
    return config_store->update_global_settings(settings);
}

std::vector<transforms::TransformEntry> AppCore::list_transforms() const {
    auto descriptors = transform_registry->list();
    const auto saved = config_store->get_config().transforms;
    std::vector<transforms::TransformEntry> entries;
    entries.reserve(descriptors.size());
    for (auto& descriptor : descriptors) {
        bool enabled = listed_enabled(saved, descriptor);
        auto hotkey = hotkey_manager->hotkey_for(descriptor.id);
        entries.push_back({std::move(descriptor), enabled, std::move(hotkey)});
    }
    return entries;
}

Result<void> AppCore::set_transform_enabled(std::string_view transform_id, bool enabled) {
    if (enabled) {
        auto transform = transform_registry->get(transform_id);
        if (transform && transform->info().runtime == transforms::RuntimeType::Ai) {
            auto ai = config_store->get_ai_config();
            if (!ai.enabled) {
                return std::unexpected(AppError::config(
                    "AI transforms are disabled. Please enable AI transforms in Settings → AI Providers first."));
            }
            if (!ai.has_api_key()) {
                return std::unexpected(AppError::config(
                    "AI transforms require an API key. Please configure your AI provider in Settings → AI Providers."));
            }
        }
    }
    if (auto set = transform_registry->set_enabled(transform_id, enabled); !set) return set;
    return config_store->set_transform_enabled(transform_id, enabled, hotkey_manager->hotkey_for(transform_id));
}

Result<std::optional<HotkeyTakeover>> AppCore::set_transform_hotkey(std::string_view transform_id,
                                                                     std::optional<std::string> hotkey) {
    // Checked before anything changes: a refused call must not strip another
    // transform of its hotkey.
    if (!transform_registry->get(transform_id)) {
        return std::unexpected(AppError::transform_not_found(std::string(transform_id)));
    }
    // The descriptors hold display forms (start-up sets them from the bindings), so
    // every spelling of a combination finds its holder.
    std::optional<std::string> display;
    if (hotkey) {
        auto combo = hotkeys::parse_hotkey(*hotkey);
        if (!combo) return std::unexpected(combo.error());
        // A hotkey that could never be registered, or that would take a typing key
        // from every program, is refused before anything is released or saved.
        if (auto usable = hotkeys::check_global_hotkey(*combo); !usable) return std::unexpected(usable.error());
        display = combo->to_display_string();
    }
    auto conflict = transform_registry->set_hotkey(transform_id, display);
    if (!conflict) return std::unexpected(conflict.error());

    std::optional<HotkeyTakeover> takeover;
    if (*conflict) {
        auto& [id, name] = **conflict;
        takeover = HotkeyTakeover{id, name, hotkey_manager->hotkey_for(id)};
        hotkey_manager->unregister(id);
    }
    if (hotkey) {
        if (auto bound = hotkey_manager->register_hotkey(*hotkey, transform_id); !bound) {
            return std::unexpected(bound.error());
        }
    } else {
        hotkey_manager->unregister(transform_id);
    }
    // One save for both entries, so the file never shows two holders of one hotkey.
    auto saved = config_store->update([&](config::AppConfig& config) {
        auto entry = config.transform_config_or_default(transform_id);
        entry.hotkey = hotkey;
        config.put_transform_config(transform_id, std::move(entry));
        if (takeover) {
            auto lost = config.transform_config_or_default(takeover->transform_id);
            lost.hotkey.reset();
            config.put_transform_config(takeover->transform_id, std::move(lost));
        }
    });
    if (!saved) return std::unexpected(saved.error());
    return takeover;
}

std::optional<TransformResult> AppCore::get_last_result() const { return *last_result_.read(); }

transforms::builtin::CustomApiConfig AppCore::get_custom_api_config() const {
    auto transform = transform_registry->get(kCustomApiId);
    if (transform) {
        if (const auto* custom = transform->as<transforms::builtin::CustomApiTransform>()) return custom->get_config();
    }
    return transforms::builtin::CustomApiConfig::defaults();
}

Result<void> AppCore::set_custom_api_config(transforms::builtin::CustomApiConfig config) {
    auto transform = transform_registry->get(kCustomApiId);
    const auto* custom = transform ? transform->as<transforms::builtin::CustomApiTransform>() : nullptr;
    if (!custom) return std::unexpected(AppError::transform_not_found(std::string(kCustomApiId)));
    custom->set_config(std::move(config));
    return {};
}

std::vector<packs::PackInfo> AppCore::get_packs() const { return pack_registry->get_all_pack_info(); }

std::optional<packs::PackInfo> AppCore::get_pack(std::string_view pack_id) const {
    return pack_registry->get_pack_info(pack_id);
}

bool AppCore::is_transform_coming_soon(std::string_view transform_id) const {
    return pack_registry->is_transform_coming_soon(transform_id);
}

std::vector<PackWithTransforms> AppCore::get_transforms_by_pack() const {
    const auto all_packs = pack_registry->get_all_packs();
    const auto saved = config_store->get_config().transforms;
    std::vector<PackWithTransforms> listing;
    listing.reserve(all_packs.size());
    for (const auto& pack : all_packs) {
        PackWithTransforms entry{packs::PackInfo::from_manifest(pack), {}};
        for (auto id : pack.all_transform_ids()) {
            auto descriptor = transform_registry->descriptor(id);
            if (!descriptor) continue;
            bool enabled = listed_enabled(saved, *descriptor);
            auto hotkey = hotkey_manager->hotkey_for(id);
            bool coming_soon = pack.transform_coming_soon(id);
            entry.transforms.push_back({std::move(*descriptor), enabled, std::move(hotkey), coming_soon});
        }
        listing.push_back(std::move(entry));
    }
    return listing;
}

}  // namespace varnel::app_core

// Start-up of the application state, strictly in this order: configuration,
// builtin transforms, packs, AI service, plugins, saved flags and hotkeys.
#include "app_core/app_core.h"
#include "app_core/log_target.h"
#include "base/logging.h"

namespace varnel::app_core {
namespace {

// The AI service with a client when AI is on, a key is flagged and the OpenAI key
// can be read; without a client otherwise.
ai::SharedAiService make_ai_service(const config::AiConfig& settings, const CoreServices& services) {
    auto service = ai::make_shared_service(std::string(ai::kDefaultModel));
    if (!settings.has_api_key()) return service;
    // Whichever provider is the default, only the OpenAI key can configure the client.
    auto key = services.get_api_key(kAiClientProvider);
    if (!key) {
        log::warn(kLogTarget, "Failed to load OpenAI API key from keychain: {}", key.error().display());
    } else if (*key && !(*key)->empty()) {
        service->write()->set_api_key(**key);
    }
    return service;
}

void load_packs(packs::PackRegistry& packs) {
    if (auto loaded = packs.load(); !loaded) {
        log::warn(kLogTarget, "Failed to load packs config: {}", loaded.error().display());
    } else {
        log::info(kLogTarget, "Loaded packs configuration");
    }
}

}  // namespace

AppCore::AppCore(std::shared_ptr<transforms::TransformRegistry> registry,
                 std::shared_ptr<hotkeys::HotkeyManager> hotkeys, std::shared_ptr<config::ConfigStore> config,
                 std::shared_ptr<plugins::PluginRegistry> plugins, std::shared_ptr<packs::PackRegistry> packs,
                 CoreServices services)
    : transform_registry(std::move(registry)),
      hotkey_manager(std::move(hotkeys)),
      config_store(std::move(config)),
      plugin_registry(std::move(plugins)),
      pack_registry(std::move(packs)),
      services_(std::move(services)) {}

Result<std::shared_ptr<AppCore>> AppCore::create(CoreServices services) {
    auto config = config::ConfigStore::create();
    if (!config) return std::unexpected(config.error());

    auto registry = std::make_shared<transforms::TransformRegistry>();
    registry->register_builtins();

    auto hotkeys = std::make_shared<hotkeys::HotkeyManager>();
    auto plugins = std::make_shared<plugins::PluginRegistry>();
    auto packs = std::make_shared<packs::PackRegistry>();
    load_packs(*packs);

    auto ai_settings = (*config)->get_ai_config();
    // A holder filled before keeps its service; ours is then dropped.
    services.ai_holder->set(make_ai_service(ai_settings, services));
    log::info(kLogTarget, "AI service initialized (configured: {})", ai_settings.has_api_key());

    std::shared_ptr<AppCore> core(new AppCore(std::move(registry), std::move(hotkeys), std::move(*config),
                                              std::move(plugins), std::move(packs), std::move(services)));
    plugins::load_plugin_transforms(*core->plugin_registry, *core->transform_registry);
    core->apply_config();
    return core;
}

void AppCore::apply_config() {
    const auto config = config_store->get_config();
    const auto descriptors = transform_registry->list();
    for (const auto& descriptor : descriptors) {
        const auto& id = descriptor.id;
        auto saved = config.transforms.find(id);
        if (saved != config.transforms.end()) {
            if (auto set = transform_registry->set_enabled(id, saved->second.enabled); !set) {
                log::debug(kLogTarget, "Could not apply enabled state for {}: {}", id, set.error().display());
            }
            // A saved entry without a hotkey means none, not the catalogue default.
            if (!saved->second.hotkey) continue;
            const auto& hotkey = *saved->second.hotkey;
            if (auto bound = hotkey_manager->register_hotkey(hotkey, id); bound) {
                log::info(kLogTarget, "Registered hotkey {} for {} (from config)", hotkey, id);
            } else {
                log::warn(kLogTarget, "Could not register saved hotkey for {}: {}", id, bound.error().display());
            }
        } else if (descriptor.hotkey) {
            const auto& hotkey = *descriptor.hotkey;
            if (auto bound = hotkey_manager->register_hotkey(hotkey, id); bound) {
                log::info(kLogTarget, "Registered default hotkey {} for {}", hotkey, id);
            } else {
                log::warn(kLogTarget, "Could not register default hotkey for {}: {}", id, bound.error().display());
            }
        }
    }
    // The descriptors still hold the catalogue defaults; a take-over must compare
    // against the bindings in force, or a default that a saved binding replaced
    // would report a holder that no longer has it. Bindings are unique, so setting
    // them one after another ends with each descriptor holding exactly its own.
    for (const auto& descriptor : descriptors) {
        (void)transform_registry->set_hotkey(descriptor.id, hotkey_manager->hotkey_for(descriptor.id));
    }
}

}  // namespace varnel::app_core

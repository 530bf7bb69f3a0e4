#pragma once
// The one application state of the running program: the transform registry, the
// hotkey manager, the configuration, the plugin and pack registries, and the
// operations the hotkey pipeline and the settings page's commands call on them.
//
// Every operation is a plain blocking call, safe from any thread and meant for a
// task thread. Each part has its own locks; AppCore adds none but the one of the
// last-result slot, and no lock is held while a transform runs.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/service.h"
#include "app_core/pack_listing.h"
#include "base/fair_lock.h"
#include "config/records.h"
#include "config/store.h"
#include "hotkeys/manager.h"
#include "keychain/keychain.h"
#include "packs/registry.h"
#include "plugins/registry.h"
#include "transforms/builtin/custom_api.h"
#include "transforms/model.h"
#include "transforms/registry.h"

namespace varnel::app_core {

// What the core reaches outside the process for API keys and the AI service. The
// defaults are the desktop's credential store and the process-wide AI holder;
// tests give their own.
struct CoreServices {
    std::function<Result<std::optional<std::string>>(std::string_view provider)> get_api_key =
        keychain::get_api_key;
    std::function<Result<void>(std::string_view provider, std::string_view key)> store_api_key =
        keychain::store_api_key;
    std::function<Result<void>(std::string_view provider)> delete_api_key = keychain::delete_api_key;
    // Where start-up publishes the AI service and where key changes find it. Never null.
    ai::AiServiceHolder* ai_holder = &ai::ai_service();
};

// The transform whose hotkey another one took over.
struct HotkeyTakeover {
    std::string transform_id;
    std::string transform_name;
    // Its binding in the hotkey manager just before it lost it (display form), or
    // none. The caller unregisters this desktop shortcut before it registers the new one.
    std::optional<std::string> previous_hotkey;

    bool operator==(const HotkeyTakeover&) const = default;
};

// The only provider whose key the chat client is given: the client talks to OpenAI
// alone, so no other provider's key may reach it.
inline constexpr std::string_view kAiClientProvider = "openai";

class AppCore {
public:
    // Start-up: the configuration (the only step that can fail: no configuration
    // folder, config.json unreadable or unparsable, or the defaults not writable;
    // an existing file is never written), the builtin transforms, the packs, the AI
    // service (published in `services.ai_holder`), the plugins, and the saved
    // enabled flags and hotkeys. Every step after the configuration logs its
    // failure and goes on.
    static Result<std::shared_ptr<AppCore>> create(CoreServices services = {});

    AppCore(const AppCore&) = delete;
    AppCore& operator=(const AppCore&) = delete;

    // The parts; never replaced, every change goes through their own locks.
    const std::shared_ptr<transforms::TransformRegistry> transform_registry;
    const std::shared_ptr<hotkeys::HotkeyManager> hotkey_manager;
    const std::shared_ptr<config::ConfigStore> config_store;
    const std::shared_ptr<plugins::PluginRegistry> plugin_registry;
    const std::shared_ptr<packs::PackRegistry> pack_registry;

    // Runs the transform on the content. TransformNotFound for an unknown id; a
    // disabled transform or a content it refuses gives a failed outcome naming the
    // id; the transform's own AppError comes back unchanged.
    Result<transforms::TransformResult> execute_transform(std::string_view transform_id,
                                                          transforms::ClipboardContent content) const;

    config::GlobalSettings get_settings() const;
    // Replaces the global switches and saves; memory keeps them when the save fails.
    Result<void> update_settings(config::GlobalSettings settings);

    // Every registered transform in registration order, with the enabled flag in
    // force (the saved one, else the registry's) and the hotkey manager's binding.
    std::vector<transforms::TransformEntry> list_transforms() const;

    // Enabling an AI transform needs AI switched on and a key flagged; disabling
    // checks nothing. Sets the registry's flag, then saves it.
    Result<void> set_transform_enabled(std::string_view transform_id, bool enabled);

    // Binds `hotkey` (any text parse_hotkey takes; none clears) to the transform in
    // the registry, the hotkey manager and the configuration (saved as given). A
    // transform holding the same hotkey loses it in all three and is answered.
    // Fails before changing anything with TransformNotFound, the parse error, or
    // the reason the text cannot be a global hotkey (check_global_hotkey); then
    // with a
    // HotkeyConflict with a holder the registry did not report, or the save's
    // error; steps done before a failure stay done. Desktop shortcuts are the
    // caller's.
    Result<std::optional<HotkeyTakeover>> set_transform_hotkey(std::string_view transform_id,
                                                                std::optional<std::string> hotkey);

    // Nothing stores a result in the slot, so this answers none.
    std::optional<transforms::TransformResult> get_last_result() const;

    // The custom API transform's settings (memory only), or the defaults when no
    // such transform is registered.
    transforms::builtin::CustomApiConfig get_custom_api_config() const;
    // Replaces them, waiting for the runs in flight; TransformNotFound "custom_api"
    // when there is no such transform.
    Result<void> set_custom_api_config(transforms::builtin::CustomApiConfig config);

    std::vector<packs::PackInfo> get_packs() const;
    std::optional<packs::PackInfo> get_pack(std::string_view pack_id) const;
    bool is_transform_coming_soon(std::string_view transform_id) const;
    // Every pack in list order with its registered transforms in the pack's id order.
    std::vector<PackWithTransforms> get_transforms_by_pack() const;

    // Stores the provider's key in the credential store, then flags it in the
    // configuration (api_key_set and name, AI enabled, default provider when none)
    // in one locked read-modify-write and save, then gives it to the AI service
    // when the provider is "openai". A store failure changes nothing; a save
    // failure leaves the service as it was. Writes the AI commands' log lines
    // (target "varnel::commands"); the key itself is never logged.
    Result<void> set_ai_api_key(std::string_view provider, std::string_view key);
    // Deletes the provider's key (none stored counts as deleted), clears its flag in
    // one locked read-modify-write and save (saved even when nothing changed), then
    // removes the AI service's client when the provider is "openai".
    Result<void> clear_ai_api_key(std::string_view provider);

private:
    AppCore(std::shared_ptr<transforms::TransformRegistry> registry,
            std::shared_ptr<hotkeys::HotkeyManager> hotkeys, std::shared_ptr<config::ConfigStore> config,
            std::shared_ptr<plugins::PluginRegistry> plugins, std::shared_ptr<packs::PackRegistry> packs,
            CoreServices services);

    // The saved enabled flags and hotkeys (catalogue defaults where nothing is
    // saved), then the registry's descriptor hotkeys set to the bindings in force.
    void apply_config();

    CoreServices services_;
    base::FairRwLocked<std::optional<transforms::TransformResult>> last_result_;
};

}  // namespace varnel::app_core

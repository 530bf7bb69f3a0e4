#pragma once
// The bodies of the thirty commands, one file per family. Internal to the module.
#include "base/error.h"
#include "commands/dispatcher.h"

namespace varnel::commands::bodies {

// Null on success, else the error's display text.
Answer done_or_error(const Result<void>& done);

// Dispatcher
Answer get_version(const Call& call);

// Hotkeys
Answer validate_hotkey(const Call& call);
Answer set_transform_hotkey(const Call& call);

// Transforms
Answer get_transforms(const Call& call);
Answer search_transforms(const Call& call);
Answer get_transforms_by_pack(const Call& call);
Answer is_transform_coming_soon(const Call& call);
Answer execute_transform(const Call& call);
Answer get_last_result(const Call& call);
Answer set_transform_enabled(const Call& call);

// Settings
Answer get_settings(const Call& call);
Answer set_setting(const Call& call);
Answer set_settings(const Call& call);

// AI providers
Answer get_ai_config(const Call& call);
Answer set_ai_config(const Call& call);
Answer set_ai_api_key(const Call& call);
Answer clear_ai_api_key(const Call& call);

// Custom API
Answer get_custom_api_config(const Call& call);
Answer set_custom_api_config(const Call& call);
Answer test_custom_api(const Call& call);

// Plugins and packs
Answer get_plugins(const Call& call);
Answer get_plugin_details(const Call& call);
Answer set_plugin_enabled(const Call& call);
Answer get_packs(const Call& call);
Answer get_pack(const Call& call);

// Clipboard and windows
Answer read_clipboard(const Call& call);
Answer write_clipboard(const Call& call);
Answer trigger_paste(const Call& call);
Answer show_settings(const Call& call);
Answer hide_settings(const Call& call);

}  // namespace varnel::commands::bodies

// The settings commands: the five global switches.
#include <array>
#include <utility>

#include "app_core/app_core.h"
#include "commands/args.h"
#include "commands/bodies.h"
#include "config/config_json.h"

namespace varnel::commands::bodies {

namespace {

// Ties a setting's name to its member of GlobalSettings, so set_setting can change any switch
// without a branch for each.
struct SettingKey {
    std::string_view name;
    bool config::GlobalSettings::*field;
    bool when_not_boolean;  // the value a non-boolean `value` sets
};

// The fallbacks equal the defaults in GlobalSettings. The size must grow with the rows: a size
// larger than the list would leave entries with an empty name and a null member pointer.
constexpr std::array<SettingKey, 5> kSettingKeys{{
    {"auto_paste", &config::GlobalSettings::auto_paste, false},
    {"show_notifications", &config::GlobalSettings::show_notifications, true},
    {"start_on_login", &config::GlobalSettings::start_on_login, false},
    {"show_in_dock", &config::GlobalSettings::show_in_dock, false},
    {"play_sound", &config::GlobalSettings::play_sound, false},
}};

// Adapts the config reader to args::Record by turning its ReadError into the reason text used for
// arguments.
args::Read<config::GlobalSettings> read_settings(const nlohmann::json& value) {
    auto settings = config::read_global_settings(value);
    if (!settings) return std::unexpected(args::record_reason(settings.error()));
    return *settings;
}

}  // namespace

// The settings are already serialized, so they go out as finished JSON text.
Answer get_settings(const Call& call) { return Answer::json_text(call.state().get_settings().to_json_value()); }

// Changes one switch and answers with all five as they stand after the save.
Answer set_setting(const Call& call) {
    auto read = args::read(call.command, call.args, args::Text{"key"}, args::AnyValue{"value"});
    if (!read) return Answer::error(read.error());
    const auto& [key, value] = *read;
    const SettingKey* setting = nullptr;
    for (const auto& candidate : kSettingKeys) {
        if (candidate.name == key) setting = &candidate;
    }
    if (setting == nullptr) return Answer::error("Unknown setting: " + key);
    // A value of another type is not refused: 1 for auto_paste gives false, and "no" for
    // show_notifications gives true.
    bool flag = value->is_boolean() ? value->get<bool>() : setting->when_not_boolean;
    // Read, change and save under one write lock, so that two calls on different
    // switches cannot undo each other's change.
    auto saved = call.state().config_store->change_global_settings(
        [&](config::GlobalSettings& settings) { settings.*(setting->field) = flag; });
    if (!saved) return Answer::error(saved.error().display());
    return Answer::json_text(saved->to_json_value());
}

// Replaces the whole record. Keys left out take their defaults, not their current values:
// {"play_sound": true} also passes on show_notifications as true and auto_paste as false.
Answer set_settings(const Call& call) {
    auto read = args::read(call.command, call.args, args::Record<config::GlobalSettings>{"settings", read_settings});
    if (!read) return Answer::error(read.error());
    return done_or_error(call.state().update_settings(std::get<0>(*read)));
}

}  // namespace varnel::commands::bodies

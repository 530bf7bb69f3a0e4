/*
 * Turns the configuration records into JSON and back. For reading, text or plain JSON first
 * becomes a SourceValue; each reader then binds a table of fields to a local record, lets
 * read_record fill it, and hands it out through finish. Nested records and maps are read by
 * passing one reader to another. For writing, the write_json overloads walk the records in the
 * same way and share one Writer. The key names stand in both halves, so a renamed key must change
 * in both.
 */
#include "config/config_json.h"

#include "formats/json_reader.h"
#include "formats/record_reader.h"

namespace varnel::config {

namespace {

using namespace formats::records;
using formats::SourceValue;
using formats::json::Writer;

// Used by every record reader here, so all of them accept the object form as well as the array
// form.
constexpr RecordShape shape(std::string_view name) { return {name, Forms::ObjectOrArray}; }

// The record once its fields have been read into it (read first, then moved).
template <typename T>
Read<T> finish(const Status& status, T& record) {
    // The status must be checked before the record is used: after an error the record may be only
    // partly filled, and it is dropped.
    if (!status) return std::unexpected(status.error());
    // The record is a reference parameter, so without the move it would be copied into the result.
    return std::move(record);
}

// The field table refers to the members of the local config, so the record has to exist before the
// table and outlive read_record.
Read<TransformConfig> read_transform_config(const SourceValue& value) {
    TransformConfig config;
    // The row order is also the order of the array form: [true, "Ctrl+K"] sets enabled and hotkey.
    // {"enabled": true} is accepted and leaves no hotkey, while [true] is refused.
    const Field fields[] = {
        {"enabled", Need::Required, boolean(config.enabled)},
        {"hotkey", Need::RequiredInArray, optional_text(config.hotkey)},
    };
    auto status = read_record(value, shape("TransformConfig"), fields);
    return finish(status, config);
}

// Takes a value of any type and converts it whole, since the meaning of a plugin's settings is not
// known here.
Read<nlohmann::json> read_setting(const SourceValue& value) { return value.to_json(); }

// An entry without `enabled` is an error although the struct has a default for it. Without
// `settings` the map stays empty.
Read<PluginConfig> read_plugin_config(const SourceValue& value) {
    PluginConfig config;
    const Field fields[] = {
        {"enabled", Need::Required, boolean(config.enabled)},
        {"settings", Need::Optional, map_of<nlohmann::json>(config.settings, read_setting)},
    };
    auto status = read_record(value, shape("PluginConfig"), fields);
    return finish(status, config);
}

// No field is required, so {} reads as a provider with an empty name, no stored key and no model.
Read<AiProviderConfig> read_provider(const SourceValue& value) {
    AiProviderConfig config;
    const Field fields[] = {
        {"name", Need::Optional, text(config.name)},
        {"api_key_set", Need::Optional, boolean(config.api_key_set)},
        {"model", Need::Optional, optional_text(config.model)},
    };
    auto status = read_record(value, shape("AiProviderConfig"), fields);
    return finish(status, config);
}

// Lets plain JSON pass through the same reader as the file. The callers name T explicitly, which
// fixes the function pointer's type and so picks the SourceValue overload of the reader they pass.
template <typename T>
ReadResult<T> read_plain(const nlohmann::json& value, ReadResult<T> (*read)(const SourceValue&)) {
    // The conversion can fail by itself; its error is then returned and the reader is not called.
    auto converted = formats::to_source_value(value);
    if (!converted) return std::unexpected(std::move(converted.error()));
    return read(*converted);
}

// The callers have already written the key, so a value must follow. A missing text therefore
// becomes null, which reads back as missing.
void write_optional_text(Writer& writer, const std::optional<std::string>& text) {
    if (text) {
        writer.string(*text);
    } else {
        writer.null();
    }
}

// Serves both kinds of map: plugin settings hold raw JSON values, the others hold records with a
// write_json overload of their own. The choice is made at compile time, so the branch that does
// not fit the type is never instantiated.
template <typename T>
void write_map(Writer& writer, const ConfigMap<T>& map) {
    writer.begin_object();
    // std::map iterates in key order, so equal maps give equal text however their entries were
    // added.
    for (const auto& [key, value] : map) {
        writer.key(key);
        if constexpr (std::is_same_v<T, nlohmann::json>) {
            formats::json::write_value(writer, value);
        } else {
            write_json(writer, value);
        }
    }
    writer.end_object();
}

}  // namespace

ReadResult<GlobalSettings> read_global_settings(const SourceValue& value) {
    GlobalSettings settings;
    // Moving a row changes what an array means: in [true, false, false, false, true] the last
    // value sets play_sound.
    const Field fields[] = {
        {"auto_paste", Need::Optional, boolean(settings.auto_paste)},
        {"show_notifications", Need::Optional, boolean(settings.show_notifications)},
        {"start_on_login", Need::Optional, boolean(settings.start_on_login)},
        {"show_in_dock", Need::Optional, boolean(settings.show_in_dock)},
        {"play_sound", Need::Optional, boolean(settings.play_sound)},
    };
    auto status = read_record(value, shape("GlobalSettings"), fields);
    return finish(status, settings);
}

// An object may leave out default_provider, so {} reads as AI switched off with no providers. In
// the array form it is the first value and must be there, if only as null.
ReadResult<AiConfig> read_ai_config(const SourceValue& value) {
    AiConfig config;
    const Field fields[] = {
        {"default_provider", Need::RequiredInArray, optional_text(config.default_provider)},
        {"enabled", Need::Optional, boolean(config.enabled)},
        {"providers", Need::Optional, map_of<AiProviderConfig>(config.providers, read_provider)},
    };
    auto status = read_record(value, shape("AiConfig"), fields);
    return finish(status, config);
}

ReadResult<AppConfig> read_app_config(const SourceValue& value) {
    AppConfig config;
    // All five sections are optional, so {} gives a full default configuration. The two lambdas
    // are there because each of these reader names has two overloads, and the bare name would not
    // say which one is meant.
    const Field fields[] = {
        {"version", Need::Optional, unsigned32(config.version)},
        {"global", Need::Optional, value_of<GlobalSettings>(config.global, [](const SourceValue& v) { return read_global_settings(v); })},
        {"transforms", Need::Optional, map_of<TransformConfig>(config.transforms, read_transform_config)},
        {"plugins", Need::Optional, map_of<PluginConfig>(config.plugins, read_plugin_config)},
        {"ai", Need::Optional, value_of<AiConfig>(config.ai, [](const SourceValue& v) { return read_ai_config(v); })},
    };
    auto status = read_record(value, shape("AppConfig"), fields);
    return finish(status, config);
}

// Broken syntax stops at the first step, and a wrong type or missing field at the second. Both
// come back as a ReadError, so the caller handles them alike.
ReadResult<AppConfig> parse_app_config(std::string_view text) {
    auto value = formats::read_json(text);
    if (!value) return std::unexpected(std::move(value.error()));
    return read_app_config(*value);
}

ReadResult<GlobalSettings> read_global_settings(const nlohmann::json& value) {
    return read_plain<GlobalSettings>(value, read_global_settings);
}

ReadResult<AiConfig> read_ai_config(const nlohmann::json& value) {
    return read_plain<AiConfig>(value, read_ai_config);
}

// A key spelled differently from the reader's table would be skipped on the next load, and the
// switch would silently return to its default.
void write_json(Writer& writer, const GlobalSettings& settings) {
    writer.begin_object();
    writer.key("auto_paste");
    writer.boolean(settings.auto_paste);
    writer.key("show_notifications");
    writer.boolean(settings.show_notifications);
    writer.key("start_on_login");
    writer.boolean(settings.start_on_login);
    writer.key("show_in_dock");
    writer.boolean(settings.show_in_dock);
    writer.key("play_sound");
    writer.boolean(settings.play_sound);
    writer.end_object();
}

// `enabled` is written even when it equals the default, because the reader requires it and an
// entry without it would make the next load fail.
void write_json(Writer& writer, const TransformConfig& config) {
    writer.begin_object();
    writer.key("enabled");
    writer.boolean(config.enabled);
    writer.key("hotkey");
    write_optional_text(writer, config.hotkey);
    writer.end_object();
}

// Here too `enabled` must be written for the entry to be readable again. An empty settings map is
// written as {}.
void write_json(Writer& writer, const PluginConfig& config) {
    writer.begin_object();
    writer.key("enabled");
    writer.boolean(config.enabled);
    writer.key("settings");
    write_map(writer, config.settings);
    writer.end_object();
}

// Only the flag that a key is stored is written; the record has no member for the key itself.
void write_json(Writer& writer, const AiProviderConfig& config) {
    writer.begin_object();
    writer.key("name");
    writer.string(config.name);
    writer.key("api_key_set");
    writer.boolean(config.api_key_set);
    writer.key("model");
    write_optional_text(writer, config.model);
    writer.end_object();
}

void write_json(Writer& writer, const AiConfig& config) {
    writer.begin_object();
    writer.key("default_provider");
    write_optional_text(writer, config.default_provider);
    writer.key("enabled");
    writer.boolean(config.enabled);
    writer.key("providers");
    write_map(writer, config.providers);
    writer.end_object();
}

// Each key is followed by exactly one value, which for the sections is a complete nested object.
// The version goes out as it was read.
void write_json(Writer& writer, const AppConfig& config) {
    writer.begin_object();
    writer.key("version");
    writer.unsigned_integer(config.version);
    writer.key("global");
    write_json(writer, config.global);
    writer.key("transforms");
    write_map(writer, config.transforms);
    writer.key("plugins");
    write_map(writer, config.plugins);
    writer.key("ai");
    write_json(writer, config.ai);
    writer.end_object();
}

// The file uses the pretty layout, unlike GlobalSettings::to_json_value, which writes through the
// same overloads in compact form.
std::string config_file_text(const AppConfig& config) {
    Writer writer(formats::json::Layout::Pretty);
    write_json(writer, config);
    return writer.take();
}

}  // namespace varnel::config

#pragma once
// The JSON forms of the configuration records.
//
// Reading (the file at start-up, and the records the settings page sends) follows
// formats/record_reader.h: a key that names no field is skipped, a field given
// twice is an error, an absent field keeps its default, types are strict, and
// every record may also come as an array of its values in field order. Only
// `enabled` of a transform or plugin entry is required; the array form of a
// TransformConfig must also hold `hotkey`, and that of an AiConfig its
// `default_provider`. In a map a repeated key keeps its later entry.
//
// Writing puts every field in declared order and map entries in key order;
// objects inside plugin settings have their keys in byte order.
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "config/records.h"
#include "formats/json_writer.h"
#include "formats/source_value.h"

namespace varnel::config {

template <typename T>
using ReadResult = std::expected<T, formats::ReadError>;

// The text of config.json: one JSON value read by the strict reader
// (formats/json_reader.h: no byte-order mark, nesting below 128 levels), then read
// as an AppConfig. formats::json_error_text gives the message with line and column.
ReadResult<AppConfig> parse_app_config(std::string_view text);

ReadResult<AppConfig> read_app_config(const formats::SourceValue& value);
ReadResult<GlobalSettings> read_global_settings(const formats::SourceValue& value);
ReadResult<AiConfig> read_ai_config(const formats::SourceValue& value);
// The same for a value that arrived as plain JSON (its errors carry no position).
ReadResult<GlobalSettings> read_global_settings(const nlohmann::json& value);
ReadResult<AiConfig> read_ai_config(const nlohmann::json& value);

void write_json(formats::json::Writer& writer, const GlobalSettings& settings);
void write_json(formats::json::Writer& writer, const TransformConfig& config);
void write_json(formats::json::Writer& writer, const PluginConfig& config);
void write_json(formats::json::Writer& writer, const AiProviderConfig& config);
void write_json(formats::json::Writer& writer, const AiConfig& config);
void write_json(formats::json::Writer& writer, const AppConfig& config);

// The file's text: two-space pretty JSON without a final line break.
std::string config_file_text(const AppConfig& config);

}  // namespace varnel::config

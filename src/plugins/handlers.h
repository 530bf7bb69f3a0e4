#pragma once
// The native handlers: the compiled-in functions that plugin transforms of the
// native runtime run, chosen by name. A manifest only ever selects one of these.
// Every handler reads only the content's text: without one it fails with the
// Transform error "No text content"; other bad input gives a failed outcome.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "transforms/model.h"

namespace varnel::plugins {

using NativeHandler = Result<transforms::TransformResult> (*)(const transforms::ClipboardContent& content);

// The thirteen handlers with their names, in table order.
const std::vector<std::pair<std::string_view, NativeHandler>>& native_handlers();

namespace handlers {

using transforms::ClipboardContent;
using transforms::TransformResult;

Result<TransformResult> uppercase(const ClipboardContent& content);
Result<TransformResult> lowercase(const ClipboardContent& content);
Result<TransformResult> reverse(const ClipboardContent& content);
Result<TransformResult> trim(const ClipboardContent& content);
Result<TransformResult> base64_encode(const ClipboardContent& content);
Result<TransformResult> base64_decode(const ClipboardContent& content);
// Shares its name with the builtin transform (transforms/builtin/jsx); its rules differ on purpose.
Result<TransformResult> html_to_jsx(const ClipboardContent& content);
Result<TransformResult> json_to_yaml(const ClipboardContent& content);
Result<TransformResult> yaml_to_json(const ClipboardContent& content);
Result<TransformResult> json_to_toml(const ClipboardContent& content);
// Share their names with the builtin transforms (transforms/builtin/csv); their rules differ on purpose.
Result<TransformResult> csv_to_markdown(const ClipboardContent& content);
Result<TransformResult> csv_to_sql(const ClipboardContent& content);
Result<TransformResult> ai_summarize(const ClipboardContent& content);

// Rewrites `name=` as `new_name=` where one white-space character stands before it.
std::string jsx_rename_attribute(std::string_view text, std::string_view name, std::string_view new_name);
// null as the text "null", integers above the signed 64-bit range as floats;
// everything else unchanged.
nlohmann::json json_value_to_toml(nlohmann::json value);
std::string csv_field_to_string(std::string_view field);
// A number bare, null/true/false as NULL/TRUE/FALSE, anything else in apostrophes
// (apostrophes doubled).
std::string sql_quote_csv_field(std::string_view field);
// A header name bare when it is a plain identifier, else as a quoted identifier.
std::string sql_column_name(std::string_view name);

}  // namespace handlers

}  // namespace varnel::plugins

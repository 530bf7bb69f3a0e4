// The native handlers between JSON, YAML and TOML, on the shared readers and writers.
#include <limits>

#include "formats/json_parse.h"
#include "formats/json_writer.h"
#include "formats/toml_writer.h"
#include "formats/yaml_json.h"
#include "formats/yaml_reader.h"
#include "formats/yaml_writer.h"
#include "plugins/handlers.h"

namespace varnel::plugins::handlers {

using transforms::require_text;

namespace {

// In place: a copy of the tree would double the peak of a large document.
void convert_for_toml(nlohmann::json& value) {
    switch (value.type()) {
        // TOML has no null, so the value becomes a string; in the output it can no longer be told
        // from a source string "null".
        case nlohmann::json::value_t::null: value = "null"; break;
        case nlohmann::json::value_t::number_unsigned: {
            auto n = value.get<std::uint64_t>();
            // TOML integers are signed 64-bit. 9223372036854775807 is the largest value that stays
            // an integer; 9223372036854775808 becomes a double. A double keeps 53 significant
            // bits, so 18446744073709551615 turns into 18446744073709551616.
            if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                value = static_cast<double>(n);
            } else {
                value = static_cast<std::int64_t>(n);
            }
            break;
        }
        case nlohmann::json::value_t::array:
        case nlohmann::json::value_t::object:
            // Iterating an object yields its values, so the keys stay as they are. The reference
            // matters: changing a copy would leave the tree as it was. Each nesting level adds one
            // recursive call.
            for (auto& item : value) convert_for_toml(item);
            break;
        default: break;
    }
}

}  // namespace

nlohmann::json json_value_to_toml(nlohmann::json value) {
    convert_for_toml(value);
    return value;
}

Result<TransformResult> json_to_yaml(const ClipboardContent& content) {
    auto text = require_text(content);
    if (!text) return std::unexpected(text.error());
    auto value = formats::json::parse(*text);
    if (!value) return TransformResult::failed("Invalid JSON: " + value.error());
    // Writing a parsed value cannot fail, so "Failed to convert to YAML: " has no cause here.
    return TransformResult::ok_text(formats::yaml::write(*value));
}

Result<TransformResult> yaml_to_json(const ClipboardContent& content) {
    auto text = require_text(content);
    if (!text) return std::unexpected(text.error());
    auto json = formats::yaml::read_as_json(*text, formats::json::Layout::Pretty);
    if (!json) {
        using Stage = formats::yaml::JsonFault::Stage;
        // The stage picks the prefix. The last one covers every stage other than Read and Convert,
        // so a new stage falls under it unless it gets a case here.
        const char* what = json.error().stage == Stage::Read      ? "Invalid YAML: "
                           : json.error().stage == Stage::Convert ? "Failed to convert to JSON: "
                                                                  : "YAML reader unavailable: ";
        return TransformResult::failed(what + json.error().message);
    }
    return TransformResult::ok_text(std::move(*json));
}

Result<TransformResult> json_to_toml(const ClipboardContent& content) {
    auto text = require_text(content);
    if (!text) return std::unexpected(text.error());
    auto value = formats::json::parse(*text);
    if (!value) return TransformResult::failed("Invalid JSON: " + value.error());
    // Tested before the conversion, so a root such as `[1]` or `null` ends here and never reaches
    // the writer.
    if (!value->is_object()) return TransformResult::failed("TOML requires the root to be an object/table");
    // Both moves hand the parsed tree on without a copy, which keeps the gain of converting in
    // place; `value` must not be read after this line.
    auto toml = formats::toml::write(json_value_to_toml(std::move(*value)), formats::toml::ArrayLayout::MultiLine);
    if (!toml) return TransformResult::failed("Failed to convert to TOML: " + toml.error());
    return TransformResult::ok_text(std::move(*toml));
}

}  // namespace varnel::plugins::handlers

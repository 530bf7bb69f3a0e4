#include "commands/records.h"

#include "transforms/model_json.h"

namespace varnel::commands {

namespace {

using Json = nlohmann::ordered_json;

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

Json to_json(const HotkeyValidation& validation) {
    Json object = Json::object();
    object["valid"] = validation.valid;
    object["normalized"] = validation.normalized;
    object["display"] = validation.display;
    object["error"] = optional_text(validation.error);
    return object;
}

Json to_json(const HotkeyUpdateResult& result) {
    Json object = Json::object();
    object["success"] = result.success;
    object["conflict_transform_id"] = optional_text(result.conflict_transform_id);
    object["conflict_transform_name"] = optional_text(result.conflict_transform_name);
    object["registration_error"] = optional_text(result.registration_error);
    object["warning"] = optional_text(result.warning);
    object["suggestion"] = optional_text(result.suggestion);
    return object;
}

Json to_json(const PluginSummary& summary) {
    Json object = Json::object();
    object["id"] = summary.id;
    object["name"] = summary.name;
    object["description"] = summary.description;
    object["version"] = summary.version;
    object["author"] = optional_text(summary.author);
    object["enabled"] = summary.enabled;
    object["transform_count"] = summary.transform_count;
    object["transform_ids"] = summary.transform_ids;
    return object;
}

Json to_json(const PluginDetails& details) {
    Json object = Json::object();
    object["id"] = details.id;
    object["name"] = details.name;
    object["description"] = details.description;
    object["version"] = details.version;
    object["author"] = optional_text(details.author);
    object["homepage"] = optional_text(details.homepage);
    object["license"] = optional_text(details.license);
    object["enabled"] = details.enabled;
    object["transforms"] = transforms::to_json(details.transforms);
    return object;
}

}  // namespace varnel::commands

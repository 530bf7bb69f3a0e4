#pragma once
// The answer records of the commands that no other module owns, and their JSON
// forms (keys in field order). The page reads them as they are written here.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "transforms/model.h"

namespace varnel::commands {

struct HotkeyValidation {
    bool valid = false;
    std::string normalized;  // display form; empty when not valid
    std::string display;     // shortcut form; empty when not valid
    std::optional<std::string> error;
};

// The answer of set_transform_hotkey.
struct HotkeyUpdateResult {
    bool success = true;  // false only when registering the new shortcut failed
    std::optional<std::string> conflict_transform_id;
    std::optional<std::string> conflict_transform_name;
    std::optional<std::string> registration_error;
    std::optional<std::string> warning;
    std::optional<std::string> suggestion;
};

struct PluginSummary {
    std::string id;
    std::string name;
    std::string description;
    std::string version;
    std::optional<std::string> author;
    bool enabled = true;
    std::size_t transform_count = 0;
    std::vector<std::string> transform_ids;  // "<plugin id>.<transform id>", manifest order
};

struct PluginDetails {
    std::string id;
    std::string name;
    std::string description;
    std::string version;
    std::optional<std::string> author;
    std::optional<std::string> homepage;
    std::optional<std::string> license;
    bool enabled = true;
    std::vector<transforms::TransformEntry> transforms;
};

nlohmann::ordered_json to_json(const HotkeyValidation& validation);
nlohmann::ordered_json to_json(const HotkeyUpdateResult& result);
nlohmann::ordered_json to_json(const PluginSummary& summary);
nlohmann::ordered_json to_json(const PluginDetails& details);

}  // namespace varnel::commands

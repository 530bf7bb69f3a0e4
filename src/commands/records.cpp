#include "commands/records.h"

#include "transforms/model_json.h"

namespace varnel::commands {

namespace {

using Json = nlohmann::ordered_json;

// A field's JSON form; records go through their own to_json.
Json field_json(bool value) { return value; }
Json field_json(const std::string& text) { return text; }
Json field_json(std::size_t count) { return count; }
Json field_json(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }
Json field_json(const std::vector<std::string>& texts) { return texts; }
Json field_json(const std::vector<transforms::TransformEntry>& entries) { return transforms::to_json(entries); }

}  // namespace

// Keys and their order come from the contract (src/contract/commands.json).
#include "contract/record_writers.inc"

}  // namespace varnel::commands

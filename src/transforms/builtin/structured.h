#pragma once
// Conversions between JSON, YAML and TOML documents.
#include <nlohmann/json.hpp>

#include <memory>

#include "transforms/model.h"

namespace varnel::transforms::builtin {

// The content's text read as one JSON document; "No text content", or "Invalid JSON: "
// with the reader's description, as a Transform error.
Result<nlohmann::json> read_json_text(const ClipboardContent& content);

std::unique_ptr<TransformHandler> make_json_to_yaml(TransformInfo info);
std::unique_ptr<TransformHandler> make_yaml_to_json(TransformInfo info);
std::unique_ptr<TransformHandler> make_json_to_toml(TransformInfo info);

}  // namespace varnel::transforms::builtin

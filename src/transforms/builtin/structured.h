#pragma once
// Conversions between JSON, YAML and TOML documents.
#include <memory>

#include "transforms/model.h"

namespace varnel::transforms::builtin {

std::unique_ptr<TransformHandler> make_json_to_yaml(TransformInfo info);
std::unique_ptr<TransformHandler> make_yaml_to_json(TransformInfo info);
std::unique_ptr<TransformHandler> make_json_to_toml(TransformInfo info);

}  // namespace varnel::transforms::builtin

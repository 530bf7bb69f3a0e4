#pragma once
// How the YAML reader types a scalar: the YAML 1.2 core schema for plain scalars,
// and the standard tags (!!str, !!int, !!float, !!bool, !!null) on any scalar.
#include <optional>
#include <string_view>

#include "formats/yaml_reader.h"

namespace varnel::formats::yaml {

inline constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";

// A plain scalar without a tag: null, boolean, integer, float or else a text.
Node resolve_plain(std::string_view value);
// The same, with nothing for a text.
std::optional<Node> resolve_plain_typed(std::string_view value);

// A scalar with a standard tag of a scalar type (`type` is "str", "int", ... without
// the prefix); nothing when the value is not of that type.
std::optional<Node> resolve_tagged(std::string_view type, std::string_view value);

}  // namespace varnel::formats::yaml

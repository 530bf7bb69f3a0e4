#pragma once
// A YAML tree as JSON text, in the document's order. Null, booleans, integers and
// texts map to themselves; a float that is infinite or not a number becomes null;
// a Tagged node becomes an object with one member whose key is the tag with one
// leading "!" ("!point"). Mapping keys that are texts stay as they are; boolean,
// integer and finite float keys become their text ("true", "42", "1.5"); any other
// key has no JSON form and fails the conversion.
#include <expected>
#include <string>

#include "support/json_writer.h"
#include "support/yaml_reader.h"

namespace varnel::support::yaml {

std::expected<std::string, std::string> to_json(const Node& node, json::Layout layout);

}  // namespace varnel::support::yaml

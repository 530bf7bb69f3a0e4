#pragma once
// JSON values as a block-style YAML document. Objects become mappings (members in
// the map's sorted key order), arrays sequences, empty ones "{}" and "[]"; null is
// "null". A text is written plain only when it cannot read back as anything else
// (under the YAML 1.2 core schema and the older 1.1 one), otherwise double-quoted
// with escapes; keys follow the same rule. The document ends with a line feed.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace varnel::support::yaml {

std::string write(const nlohmann::json& value);

// Whether `text` can stand as a plain scalar and read back as the same text.
bool is_plain_safe(std::string_view text);

}  // namespace varnel::support::yaml

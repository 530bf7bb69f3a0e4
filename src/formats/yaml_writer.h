#pragma once
// JSON values as a block-style YAML document. Objects become mappings (members in
// the map's sorted key order), arrays sequences, empty ones "{}" and "[]"; null is
// "null". Floats are written by `format_float`, but an exponent form gets a point
// and a sign ("1.0e+21" for "1e21") so that YAML 1.1 readers see a float too. A
// text is written plain only when it cannot read back as anything else (under the
// YAML 1.2 core schema and the older 1.1 one), otherwise double-quoted with
// escapes; keys follow the same rule. The document ends with a line feed.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace varnel::formats::yaml {

std::string write(const nlohmann::json& value);

// A JSON text straight to YAML: the same result as `write` of `json::parse(text)`,
// much faster on large documents. Answers nothing when the arena reader refuses
// the text; `json::parse` then describes the fault (or reads one of the rare texts
// it accepts alone).
std::optional<std::string> write_json_text(std::string_view json_text);

// Whether `text` can stand as a plain scalar and read back as the same text.
bool is_plain_safe(std::string_view text);

}  // namespace varnel::formats::yaml

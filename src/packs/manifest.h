#pragma once
// The pack manifest `packs.json`: the copy built into the program, and the copy in
// the configuration folder that takes its place when it can be read and parsed.
#include <expected>
#include <string_view>

#include "base/error.h"
#include "formats/source_value.h"
#include "packs/model.h"

namespace varnel::packs {

// Reads manifest text by the strict rules (one JSON object, no duplicate fields,
// strict types; see formats/record_reader.h).
std::expected<PacksConfig, formats::ReadError> read_packs_config(std::string_view text);

// The built-in manifest text.
std::string_view embedded_packs_text();

// The built-in manifest, or Config "Failed to parse embedded packs.json: " and the
// reader's text. Touches no file.
Result<PacksConfig> load_embedded_packs();

// The external copy when the configuration folder holds one that reads and parses,
// else the built-in one. Why the external copy was not used is never logged.
Result<PacksConfig> load_packs_config();

}  // namespace varnel::packs

#pragma once
// The strict JSON reader of manifests and the configuration file. Unlike the
// lenient parse the transforms use, it keeps positions and every object member
// (duplicates too) and refuses what those files must not hold:
//   - anything but one JSON value with space, tab, line feed or carriage return
//     around it (an empty text, a second value, a byte-order mark);
//   - text that is not UTF-8, control characters and lone surrogates in strings;
//   - numbers outside the double range;
//   - containers nested `max_depth` or more levels deep (the outermost is level 1).
// Records are then read from the value with formats/record_reader.h.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "formats/source_value.h"

namespace varnel::formats {

struct JsonReadOptions {
    std::size_t max_depth = 128;
};

std::expected<SourceValue, ReadError> read_json(std::string_view text, JsonReadOptions options = {});

// The error text of the JSON reader: the message, then where the fault arose
// ("missing field `id` at line 3 column 1"), when that is known.
std::string json_error_text(const ReadError& error);

}  // namespace varnel::formats

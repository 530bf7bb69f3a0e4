#pragma once
// TOML documents for the record reader: the text is parsed with toml++ in the
// TOML module (varnel-toml.so, opened on the first read) and its tree turned
// into a SourceValue (tables as objects, dates and times as date-time values),
// keeping each value's line and column. Nesting is limited as in the JSON reader.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "formats/source_value.h"

namespace varnel::formats {

std::expected<SourceValue, ReadError> read_toml(std::string_view text, std::size_t max_depth = 128);

// The error text of the TOML reader: the message, the key path of the failing
// value, its line and column, and the line itself with a mark under the column.
std::string toml_error_text(const ReadError& error, std::string_view text);

}  // namespace varnel::formats

#pragma once
// A JSON object as a TOML document. Each table lists its key-value lines first,
// then its sub-tables, each group in the map's sorted key order; a nested object
// becomes a [dotted.path] table, and a non-empty array whose elements are all
// objects becomes an array of tables ([[path]]). Other arrays are values: inline
// on one line, or, in the multi-line layout, arrays of two or more elements one
// element per line (four spaces deeper, each with a trailing comma, the closing
// bracket on its own line). An empty object gives an empty text.
//
// TOML has no null and no integer above the signed 64-bit range: a document that
// holds either, or whose top level is not an object, is refused; so is one whose
// text would pass the output cap ("output exceeds 256 MiB").
#include <nlohmann/json.hpp>

#include <expected>
#include <string>

namespace varnel::formats::toml {

enum class ArrayLayout { Inline, MultiLine };

std::expected<std::string, std::string> write(const nlohmann::json& document,
                                              ArrayLayout arrays = ArrayLayout::Inline);

}  // namespace varnel::formats::toml

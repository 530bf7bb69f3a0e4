#pragma once
// Reading clipboard JSON into nlohmann values: objects sorted by key (a repeated
// key keeps its later value), numbers as signed, unsigned or float as written.
// Nesting deeper than `kMaxDepth` arrays and objects is refused, so that no text
// can exhaust the stack of the recursive code that walks the result.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace varnel::formats::json {

inline constexpr std::size_t kMaxDepth = 128;

// One JSON document, white space around it allowed. On a fault, a description of
// what is wrong and where that never quotes the text, such as "line 1, column 9:
// syntax error while parsing object - invalid literal; expected '}'".
std::expected<nlohmann::json, std::string> parse(std::string_view text);

}  // namespace varnel::formats::json

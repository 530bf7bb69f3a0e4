#pragma once
// Parsing JSON that comes from outside (HTTP answers) into nlohmann values, with a
// nesting limit: writing or walking a deeper value recurses and could exhaust the
// stack of a worker thread.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace varnel::support {

inline constexpr std::size_t kMaxJsonDepth = 128;

// One JSON document (object keys sorted, a repeated key keeps its last value), or
// the parser's description of why the text is not one.
std::expected<nlohmann::json, std::string> parse_json_limited(std::string_view text,
                                                              std::size_t max_depth = kMaxJsonDepth);

}  // namespace varnel::support

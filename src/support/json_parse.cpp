/*
 * Parses JSON while a callback watches the nesting, so an over-deep text is abandoned midway
 * instead of being built whole. Depth and syntax failures both become the error string.
 */
#include "support/json_parse.h"

#include <fmt/format.h>

namespace varnel::support {
namespace {

struct TooDeep {};

// nlohmann prefixes its messages with "[json.exception.<kind>.<id>] ".
std::string without_exception_tag(std::string_view what) {
    if (what.starts_with("[json.exception.")) {
        if (auto end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
    }
    return std::string(what);
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_json_limited(std::string_view text, std::size_t max_depth) {
    auto limit = [max_depth](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        bool opens = event == nlohmann::json::parse_event_t::object_start ||
                     event == nlohmann::json::parse_event_t::array_start;
        // The outermost container has depth 0, so a limit of 2 accepts [[1]] and throws at the
        // third bracket of [[[1]]]. Returning false would only drop the value and go on parsing.
        if (opens && static_cast<std::size_t>(depth) >= max_depth) throw TooDeep{};
        return true;
    };
    try {
        return nlohmann::json::parse(text.begin(), text.end(), limit);
    } catch (const TooDeep&) {
        return std::unexpected(fmt::format("nesting deeper than {} levels", max_depth));
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(without_exception_tag(e.what()));
    }
}

}  // namespace varnel::support

/*
 * Filters deep links out of program arguments, keeping order and repeats, and packs URLs into a
 * JSON array, "[]" for none.
 */
#include "platform/deep_links.h"

#include <nlohmann/json.hpp>

#include "base/lines.h"
#include "base/utf8.h"

namespace varnel::platform {

std::vector<std::string> deep_link_urls_from_args(std::span<const std::string> args) {
    std::vector<std::string> urls;
    for (const auto& arg : args) {
        if (base::lines::starts_with_ignoring_ascii_case(arg, "varnel:")) urls.push_back(arg);
    }
    return urls;
}

std::string deep_link_payload(const std::vector<std::string>& urls) {
    nlohmann::json array = nlohmann::json::array();
    // dump throws on invalid UTF-8, and arguments can hold any bytes.
    for (const auto& url : urls) array.push_back(base::utf8::to_valid(url));
    return array.dump();
}

}  // namespace varnel::platform

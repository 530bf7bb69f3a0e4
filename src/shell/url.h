#pragma once
// Absolute URLs as deep links carry them, read by the rules of the URL Standard
// for the parts a deep link uses: scheme, authority, path, query and fragment.
// Hosts of the web schemes must be ASCII (no international domain names).
#include <optional>
#include <string>
#include <string_view>

namespace varnel::shell {

struct ParsedUrl {
    std::string scheme;  // lower case
    bool has_authority = false;
    std::string path;  // after the authority (or the scheme's colon), before "?" or "#"
    std::string href;  // the normalised text form
};

// None when the text is not an absolute URL.
std::optional<ParsedUrl> parse_absolute_url(std::string_view text);

}  // namespace varnel::shell

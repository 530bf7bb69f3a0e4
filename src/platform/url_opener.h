#pragma once
// Opening a URL with the user's default handler. Only http, https and mailto URLs
// are opened: another scheme (file:, a custom handler) could start local programs.
#include <string_view>

#include "platform/service_result.h"

namespace varnel::platform {

// True for a well-formed http or https URL with a host, or a mailto URL (scheme
// in any case), free of white space and control characters.
bool is_openable_url(std::string_view url);

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual ServiceResult<void> open(std::string_view url) = 0;
};

}  // namespace varnel::platform

#pragma once
// Opening a URL with the user's default handler. Only http, https and mailto URLs
// are opened: another scheme (file:, a custom handler) could start local programs.
// Local folders are opened on their own way, and only as folders.
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/service_result.h"

namespace varnel::platform {

// True for a well-formed http or https URL with a host, or a mailto URL (scheme
// in any case), free of white space and control characters.
bool is_openable_url(std::string_view url);

// The local path a file: URL names (scheme in any case, no host but "localhost",
// no query or fragment), percent-decoded; nullopt for anything else.
std::optional<std::filesystem::path> local_path_of_file_url(std::string_view url);

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual ServiceResult<void> open(std::string_view url) = 0;
    // Shows an existing folder in the desktop's file manager. The caller decides
    // which folders; anything but a folder is refused (a file could be a program).
    virtual ServiceResult<void> open_folder(const std::filesystem::path& folder) = 0;
};

}  // namespace varnel::platform

#pragma once
// Makes this user's desktop hand "varnel:" URLs to the program: a desktop entry in
// the user's applications folder and the user's default in mimeapps.list. Nothing
// outside the user's own folders is touched. Each start registers again, so the
// entry follows the program when it moves.
#include <filesystem>

#include "platform/service_result.h"

namespace varnel::platform {

struct DeepLinkRegistration {
    std::filesystem::path desktop_entry;  // <data home>/applications/varnel-url-handler.desktop
    std::filesystem::path mimeapps;  // <config home>/mimeapps.list
    // What the entry starts: the program, or, when its path holds blanks, quotes or
    // other characters that openers mangle, a link to it at <data home>/varnel/varnel.
    std::filesystem::path launcher;
};

ServiceResult<DeepLinkRegistration> register_deep_link_handler(const std::filesystem::path& executable,
                                                               const std::filesystem::path& data_home,
                                                               const std::filesystem::path& config_home);

// The same for the running program and the current user's XDG folders.
ServiceResult<DeepLinkRegistration> register_deep_link_handler_for_current_user();

}  // namespace varnel::platform

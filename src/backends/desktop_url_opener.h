#pragma once
// Opens URLs through QDesktopServices (the desktop's default browser or mail
// program, and its file manager for folders). Callable from any thread; off the main thread the call is made on it.
#include "platform/url_opener.h"

namespace varnel::platform {

class DesktopUrlOpener final : public UrlOpener {
public:
    ServiceResult<void> open(std::string_view url) override;
    ServiceResult<void> open_folder(const std::filesystem::path& folder) override;
};

}  // namespace varnel::platform

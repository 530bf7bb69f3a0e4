#pragma once
// The saved state of the program's windows (size, position and flags), keyed by
// window label, so that a window comes back as the user left it.
#include <optional>
#include <string>
#include <string_view>

#include "platform/service_result.h"

namespace varnel::platform {

struct WindowState {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;
    bool visible = false;
    bool decorated = true;
    bool fullscreen = false;

    bool operator==(const WindowState&) const = default;
};

class WindowStateStore {
public:
    virtual ~WindowStateStore() = default;
    // None when nothing was saved for the window.
    virtual ServiceResult<std::optional<WindowState>> load(std::string_view label) = 0;
    virtual ServiceResult<void> save(std::string_view label, const WindowState& state) = 0;
};

}  // namespace varnel::platform

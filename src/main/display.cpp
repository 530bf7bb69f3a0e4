/*
 * Makes one trial connection to the default X display and closes it at once; a failure names
 * DISPLAY, or an empty name when unset.
 */
#include "main/display.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <fmt/format.h>

namespace varnel::main {

platform::ServiceResult<void> check_display() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        const char* name = std::getenv("DISPLAY");
        return platform::service_error(fmt::format("cannot open display \"{}\"", name ? name : ""));
    }
    XCloseDisplay(display);
    return {};
}

}  // namespace varnel::main

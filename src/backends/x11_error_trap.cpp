#include "backends/x11_error_trap.h"

#include <fmt/format.h>
#include <map>

// The wire-to-error hook is declared only in the internal header, which also
// defines min and max macros; include it last.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace varnel::platform::x11 {

namespace {

// Each of our connections is used by one thread only, so the first error of each
// lives with that thread; the wire-to-error hook has no user data of its own.
thread_local std::map<Display*, int> first_error;

Bool keep_error(Display* display, XErrorEvent* event, xError*) {
    auto it = first_error.find(display);
    if (it != first_error.end() && it->second == 0) it->second = event->error_code;
    return False;  // handled: the global handler never sees it
}

}  // namespace

void trap_errors(Display* display) {
    first_error[display] = 0;
    for (int code = 1; code < 256; ++code) XESetWireToError(display, code, keep_error);
}

void clear_errors(Display* display) { first_error[display] = 0; }

int sync_and_take_error(Display* display) {
    XSync(display, False);
    int code = first_error[display];
    first_error[display] = 0;
    return code;
}

std::string error_text(Display* display, int code) {
    char buffer[256] = {};
    XGetErrorText(display, code, buffer, sizeof buffer);
    if (buffer[0] == '\0') return fmt::format("X error {}", code);
    return buffer;
}

void forget_display(Display* display) { first_error.erase(display); }

}  // namespace varnel::platform::x11

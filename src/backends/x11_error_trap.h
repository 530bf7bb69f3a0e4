#pragma once
// X errors of one of our own display connections, kept for the thread that uses
// the connection instead of going to the process-wide Xlib error handler (which
// ends the process by default, and which Qt replaces with its own).
#include <X11/Xlib.h>

#include <string>

namespace varnel::platform::x11 {

// Routes every error of `display` to the trap. Call once, right after opening it,
// on the thread that will use it.
void trap_errors(Display* display);

// Forgets the errors trapped so far. Call before the requests to check.
void clear_errors(Display* display);

// Syncs with the server and answers the first error trapped since the last clear,
// or 0 when there was none.
int sync_and_take_error(Display* display);

std::string error_text(Display* display, int code);

// Call before XCloseDisplay, on the same thread.
void forget_display(Display* display);

}  // namespace varnel::platform::x11

#pragma once
// SIGINT, SIGTERM and SIGHUP end the program as "Quit Varnel" does: the event loop ends,
// the services close (the instance lock and the deep-link socket go with them) and
// the process exits with status 0. The handlers only write the signal's number to
// a pipe, which the event loop reads. A second signal, while the first is still
// being handled, ends the process at once.
#include <functional>
#include <string_view>

namespace varnel::main {

// Installs the handlers. A signal that comes before watch_quit_signals is kept
// until the event loop reads it.
void install_quit_signal_handlers();

// On the main thread, once the Qt application exists: `quit` runs on the event
// loop with the signal's name ("SIGINT", "SIGTERM", "SIGHUP") when one comes.
void watch_quit_signals(std::function<void(std::string_view signal_name)> quit);

}  // namespace varnel::main

#include "main/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>

namespace varnel::main {

namespace {

int signal_pipe[2] = {-1, -1};

extern "C" void on_quit_signal(int number) {
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] auto n = ::write(signal_pipe[1], &byte, 1);
    errno = saved;
}

// SIGHUP comes when the terminal that started the program closes.
constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::string_view name_of(int number) {
    switch (number) {
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return "SIGTERM";
    }
}

}  // namespace

void install_quit_signal_handlers() {
    if (signal_pipe[0] >= 0) return;
    if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;  // the default action stays
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    // Reset to the default after the first: a quit that hangs still ends on the next signal.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int number : kQuitSignals) ::sigaction(number, &action, nullptr);
}

void watch_quit_signals(std::function<void(std::string_view signal_name)> quit) {
    auto* app = QCoreApplication::instance();
    if (signal_pipe[0] < 0 || app == nullptr) return;
    auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [notifier, quit = std::move(quit)] {
        unsigned char byte = 0;
        if (::read(signal_pipe[0], &byte, 1) != 1) return;
        // One quit; from now on either signal takes its default action.
        notifier->setEnabled(false);
        for (int number : kQuitSignals) ::signal(number, SIG_DFL);
        quit(name_of(byte));
    });
}

}  // namespace varnel::main

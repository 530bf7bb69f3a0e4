/*
 * Runs helper programs and holds X connections for as long as an object lives, and reports who
 * owns a selection. Processes are started with their standard streams on /dev/null and are waited
 * for when stopped, so none is left as a zombie. PrivateServer points DISPLAY at its own Xvfb, and
 * the other helpers connect through DISPLAY, so it has to be created before them and outlive them.
 */
#include "keytrial/desktop_tools.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

extern char** environ;

namespace keytrial::testing {
namespace {

// Returns the child's pid, or -1 when it could not be started. A non-negative out_fd appears in
// the child as descriptor 3.
pid_t spawn(const std::vector<std::string>& argv, int out_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, out_fd, 3);
    }
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which outlive the call; the list must end in a
    // null pointer.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void stop_process(pid_t pid) {
    // Needed for more than tidiness: kill with -1 signals every process it may, and with 0 the
    // caller's own group.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

}  // namespace

Background::Background(const std::vector<std::string>& argv) : pid_(spawn(argv, -1)) {}

Background::~Background() { stop_process(pid_); }

// Gives 0 both when nobody owns the selection and when the display cannot be opened.
unsigned long selection_owner(const char* selection) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    Window owner = XGetSelectionOwner(display, XInternAtom(display, selection, False));
    XCloseDisplay(display);
    return owner;
}

// Waits for an owner other than the previous one; passing 0 accepts any owner. The state is read
// before the clock, so even a limit of zero gets one look.
bool wait_for_owner(const char* selection, unsigned long previous, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        unsigned long owner = selection_owner(selection);
        if (owner != None && owner != previous) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

struct SilentOwner::State {
    Display* display = nullptr;
    bool ok = false;
};

// Owns the clipboard but never reads an event, so requests for its content go unanswered.
SilentOwner::SilentOwner() : state_(std::make_unique<State>()) {
    state_->display = XOpenDisplay(nullptr);
    if (!state_->display) return;
    Display* display = state_->display;
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    state_->ok = XGetSelectionOwner(display, clipboard) == window;
}

SilentOwner::~SilentOwner() {
    // Closing the connection destroys the window and with it the ownership.
    if (state_->display) XCloseDisplay(state_->display);
}

bool SilentOwner::ok() const { return state_->ok; }

PrivateServer::PrivateServer() {
    if (const char* display = std::getenv("DISPLAY")) old_display_ = display;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset"}, fds[1]);
    // The child has its own copy. With ours still open, a server that died early would never show
    // up as end of file.
    close(fds[1]);
    std::string number;
    // Each byte may take up to ten seconds. If the server writes "99" and a newline, DISPLAY
    // becomes ":99".
    pollfd ready{fds[0], POLLIN, 0};
    char c;
    while (pid_ > 0 && poll(&ready, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    // No number means no usable server, and DISPLAY stays as it was.
    if (number.empty()) {
        stop();
        return;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
}

PrivateServer::~PrivateServer() {
    stop();
    if (old_display_.empty()) {
        unsetenv("DISPLAY");
    } else {
        setenv("DISPLAY", old_display_.c_str(), 1);
    }
}

void PrivateServer::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    // Lets the destructor call this again after a failed start without signalling a pid that may
    // have been reused.
    pid_ = -1;
}

}  // namespace keytrial::testing

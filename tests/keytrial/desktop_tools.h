#pragma once
// Helpers of the tests against a real X server, behind plain types so that no
// test file needs the X headers and their macros.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace keytrial::testing {

// A program running beside the test, stopped when this goes.
class Background {
public:
    explicit Background(const std::vector<std::string>& argv);
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// The window that owns the named selection, 0 when none does.
unsigned long selection_owner(const char* selection);

// Whether a window other than `previous` owns the named selection within `limit`.
bool wait_for_owner(const char* selection, unsigned long previous, std::chrono::milliseconds limit);

// Another client that owns the clipboard and never answers a request.
class SilentOwner {
public:
    SilentOwner();
    ~SilentOwner();
    bool ok() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// An X server of the test's own, which the test may take away; DISPLAY names it
// while this lives.
class PrivateServer {
public:
    PrivateServer();
    ~PrivateServer();
    bool ok() const { return pid_ > 0; }
    void stop();

private:
    pid_t pid_ = -1;
    std::string old_display_;
};

}  // namespace keytrial::testing

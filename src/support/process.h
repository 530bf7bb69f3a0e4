#pragma once
// Runs a child process with piped standard streams: the input is written while
// both outputs are read, in one poll loop, all inside one time limit. On time-out
// (or any failure after the start) the child's process group gets SIGTERM, then
// SIGKILL after a grace period, and the child is always reaped. The child
// inherits no descriptor other than its three pipes.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::support::process {

struct Command {
    // A path, executed exactly as given (relative to the working folder); or, with
    // `search_path`, a bare program name looked up through PATH.
    std::string program;
    std::vector<std::string> args;  // after argv[0], which is `program`
    bool search_path = false;
};

struct Limits {
    std::chrono::milliseconds time_limit{30'000};
    std::chrono::milliseconds kill_grace{2'000};
};

struct Finished {
    std::optional<int> exit_code;  // none when a signal ended the child
    int signal = 0;
    std::string out;  // raw bytes
    std::string err;
};

struct Failure {
    enum class Kind { Start, WriteInput, TimedOut, Io };
    Kind kind;
    std::string message;  // the operating system's error text; empty for TimedOut
};

std::expected<Finished, Failure> run(const Command& command, std::string_view input, const Limits& limits);

}  // namespace varnel::support::process

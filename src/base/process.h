#pragma once
// Runs a child process with piped standard streams: the input is written while
// both outputs are read, in one poll loop, all inside one time limit. On time-out
// (or any failure after the start) the child's process group gets SIGTERM, then
// SIGKILL after a grace period, and the child is always reaped. The child
// inherits no descriptor other than its three pipes. Once the child has exited,
// what it left running may hold its outputs open for a short grace only; then
// its process group is killed and the run ends with what was read.
#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/size_caps.h"

namespace varnel::base::process {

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
    // How long after the child's exit its outputs are still read.
    std::chrono::milliseconds output_grace{500};
    // Each output stream is read up to this many bytes; more fails the run.
    std::size_t max_output = kMaxStreamBytes;
};

struct Finished {
    std::optional<int> exit_code;  // none when a signal ended the child
    int signal = 0;
    std::string out;  // raw bytes
    std::string err;
};

struct Failure {
    enum class Kind { Start, WriteInput, TimedOut, Io, OutputTooLarge, Stopped };
    Kind kind;
    // The operating system's error text; empty for TimedOut and Stopped; for
    // OutputTooLarge the stream: "output" or "error output".
    std::string message;
};

std::expected<Finished, Failure> run(const Command& command, std::string_view input, const Limits& limits);

// Takes the child's standard output as it arrives, piece by piece and in order;
// false stops the run: the child is ended and the run fails as Stopped.
using OutputSink = std::function<bool(std::string_view piece)>;

// The same run, with the standard output handed to `sink` while the child writes
// instead of gathered in `Finished::out` (left empty); its cap still counts every
// byte, and a child that ends early leaves the sink with what it wrote.
std::expected<Finished, Failure> run(const Command& command, std::string_view input, const Limits& limits,
                                     const OutputSink& sink);

}  // namespace varnel::base::process

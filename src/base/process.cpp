#include "base/error.h"
#include "base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>
#include <tuple>
#include <utility>

extern char** environ;

namespace varnel::base::process {
namespace {

using Clock = std::chrono::steady_clock;

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        reset();
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

std::expected<Pipe, int> make_pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno);
    return Pipe{Fd(fds[0]), Fd(fds[1])};
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// A write to a pipe whose reader has gone raises SIGPIPE, which would end the
// whole program. Block it on this thread while we write, and swallow any that
// became pending before unblocking.
class SigpipeBlock {
public:
    SigpipeBlock() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SigpipeBlock() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) && !sigismember(&old_, SIGPIPE)) {
            timespec zero{0, 0};
            while (sigtimedwait(&set, nullptr, &zero) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    sigset_t old_;
};

// The started child: its pid (also its process group) and a pidfd when the
// kernel offers one, so that the poll loop wakes when it exits.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {
        int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (fd >= 0) pidfd_ = Fd(fd);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // Never leaves a child behind, whatever path the run took.
    ~Child() {
        if (!reaped_) terminate(std::chrono::milliseconds(0));
    }

    int pidfd() const { return reaped_ ? -1 : pidfd_.get(); }
    bool reaped() const { return reaped_; }
    int status() const { return status_; }

    bool try_reap() {
        if (reaped_) return true;
        int status = 0;
        pid_t got = waitpid(pid_, &status, WNOHANG);
        if (got == pid_ || (got < 0 && errno == ECHILD)) {
            reaped_ = true;
            status_ = status;
        }
        return reaped_;
    }

    // SIGKILL to what the child left in its group after it exited. The group's
    // number cannot have been reused while a member still holds our pipes.
    void kill_group() const { ::kill(-pid_, SIGKILL); }

    // SIGTERM to the whole group, SIGKILL after the grace period, then reap.
    void terminate(std::chrono::milliseconds grace) {
        ::kill(-pid_, SIGTERM);
        auto until = Clock::now() + grace;
        while (!try_reap() && Clock::now() < until) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (pidfd_.open()) {
                pollfd p{pidfd_.get(), POLLIN, 0};
                poll(&p, 1, static_cast<int>(std::max<long long>(1, left.count())));
            } else {
                usleep(10'000);
            }
        }
        ::kill(-pid_, SIGKILL);
        if (!reaped_) {
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            reaped_ = true;
            status_ = status;
        }
    }

private:
    pid_t pid_;
    Fd pidfd_;
    bool reaped_ = false;
    int status_ = 0;
};

std::expected<pid_t, int> spawn(const Command& command, const Pipe& in, const Pipe& out, const Pipe& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.write.get(), 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // Its own process group, so that a time-out also reaches what the script started.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const auto& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    int rc = command.search_path
                 ? posix_spawnp(&pid, command.program.c_str(), &actions, &attr, argv.data(), environ)
                 : posix_spawn(&pid, command.program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return std::unexpected(rc);
    return pid;
}

// Reads what is there into `take`; false at end of stream. Errors other than
// "try again" end it too; so does more than `cap` bytes in all (EFBIG), and a
// sink that asks to stop (ECANCELED).
std::expected<bool, int> drain(Fd& fd, std::size_t& total, std::size_t cap, const OutputSink& take) {
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n > 0) {
            if (total + static_cast<std::size_t>(n) > cap) return std::unexpected(EFBIG);
            total += static_cast<std::size_t>(n);
            if (!take(std::string_view(buffer, static_cast<std::size_t>(n)))) return std::unexpected(ECANCELED);
            continue;
        }
        if (n == 0) {
            fd.reset();
            return false;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return true;
        return std::unexpected(errno);
    }
}

}  // namespace

std::expected<Finished, Failure> run(const Command& command, std::string_view input, const Limits& limits) {
    Finished gathered;
    auto run_gathering = run(command, input, limits, [&gathered](std::string_view piece) {
        gathered.out.append(piece);
        return true;
    });
    if (run_gathering) run_gathering->out = std::move(gathered.out);
    return run_gathering;
}

std::expected<Finished, Failure> run(const Command& command, std::string_view input, const Limits& limits,
                                     const OutputSink& sink) {
    auto in = make_pipe();
    if (!in) return std::unexpected(Failure{Failure::Kind::Start, os_error_text(in.error())});
    auto out = make_pipe();
    if (!out) return std::unexpected(Failure{Failure::Kind::Start, os_error_text(out.error())});
    auto err = make_pipe();
    if (!err) return std::unexpected(Failure{Failure::Kind::Start, os_error_text(err.error())});

    auto deadline = Clock::now() + limits.time_limit;
    auto pid = spawn(command, *in, *out, *err);
    if (!pid) return std::unexpected(Failure{Failure::Kind::Start, os_error_text(pid.error())});
    Child child(*pid);
    in->read.reset();
    out->write.reset();
    err->write.reset();

    Fd& to_child = in->write;
    Fd& from_out = out->read;
    Fd& from_err = err->read;
    set_nonblocking(to_child.get());
    set_nonblocking(from_out.get());
    set_nonblocking(from_err.get());

    SigpipeBlock sigpipe_block;
    Finished finished;
    std::size_t written = 0;
    if (input.empty()) to_child.reset();

    auto fail = [&](Failure::Kind kind, std::string message) {
        child.terminate(std::chrono::milliseconds(0));
        return std::unexpected(Failure{kind, std::move(message)});
    };
    const OutputSink to_err = [&finished](std::string_view piece) {
        finished.err.append(piece);
        return true;
    };
    struct Stream {
        Fd* fd;
        const OutputSink* sink;
        std::size_t total = 0;
        const char* name;
    };
    Stream streams[] = {{&from_out, &sink, 0, "output"}, {&from_err, &to_err, 0, "error output"}};
    // Reads both outputs as far as they go now; a failure ends the run.
    auto read_outputs = [&](const pollfd* ready) -> std::optional<Failure> {
        for (std::size_t i = 0; i < 2; ++i) {
            Stream& stream = streams[i];
            if (!stream.fd->open() || (ready && !ready[i].revents)) continue;
            auto more = drain(*stream.fd, stream.total, limits.max_output, *stream.sink);
            if (more) continue;
            if (more.error() == EFBIG) return Failure{Failure::Kind::OutputTooLarge, stream.name};
            if (more.error() == ECANCELED) return Failure{Failure::Kind::Stopped, {}};
            return Failure{Failure::Kind::Io, os_error_text(more.error())};
        }
        return std::nullopt;
    };

    std::optional<Clock::time_point> outputs_until;  // set once the child has exited
    while (from_out.open() || from_err.open() || !child.try_reap()) {
        auto now = Clock::now();
        if (now >= deadline) {
            child.terminate(limits.kill_grace);
            return std::unexpected(Failure{Failure::Kind::TimedOut, {}});
        }
        if (child.reaped() && !outputs_until) outputs_until = now + limits.output_grace;
        if (outputs_until && now >= *outputs_until) {
            // The child is gone; something it started still holds its outputs.
            child.kill_group();
            if (auto failure = read_outputs(nullptr)) return std::unexpected(*failure);
            break;
        }
        auto until = outputs_until ? std::min(deadline, *outputs_until) : deadline;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
        pollfd fds[4] = {{from_out.get(), POLLIN, 0},
                         {from_err.get(), POLLIN, 0},
                         {to_child.get(), POLLOUT, 0},
                         {child.pidfd(), POLLIN, 0}};
        // Without a pidfd the exit is noticed by looking now and then.
        if (child.pidfd() < 0 && !child.reaped()) left = std::min<long long>(left, 10);
        if (poll(fds, 4, static_cast<int>(std::min<long long>(left, 60'000))) < 0 && errno != EINTR) {
            return fail(Failure::Kind::Io, os_error_text(errno));
        }

        if (to_child.open() && fds[2].revents) {
            ssize_t n = ::write(to_child.get(), input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            // A child that closed its input before taking all of it fails the run
            // (EPIPE) like any other write failure.
            if (n < 0 && errno != EAGAIN && errno != EINTR) return fail(Failure::Kind::WriteInput, os_error_text(errno));
            if (written == input.size()) to_child.reset();
        }
        if (fds[3].revents || child.pidfd() < 0) child.try_reap();
        if (auto failure = read_outputs(fds)) return fail(failure->kind, failure->message);
    }
    // The child ended without taking all of its input.
    if (to_child.open()) return std::unexpected(Failure{Failure::Kind::WriteInput, os_error_text(EPIPE)});

    int status = child.status();
    if (WIFEXITED(status)) {
        finished.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        finished.signal = WTERMSIG(status);
    }
    return finished;
}

}  // namespace varnel::base::process

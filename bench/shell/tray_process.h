/*
 * Runs a program as a child process and turns its standard error into time-stamped lines, from
 * which the moment it became ready is worked out afterwards. A reader thread appends to the list
 * while the benchmark's thread takes copies of it, both under one mutex. The waiting is done in Qt
 * event loops, so the caller needs a Qt application object first. Start and arrival times come
 * from the same steady clock and can be subtracted. Memory is read from /proc by process id, so
 * the child must still be running then.
 */
#pragma once
// A tray program run from outside for the benchmarks: started with its standard
// error read line by line as it arrives, the moment its shortcuts are registered
// (its "Registered shortcut" records), and its resident memory.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tray_bench {

using Clock = std::chrono::steady_clock;

inline double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The time is that of the read which completed the line, so lines that arrive in one read share
// it.
struct LogLine {
    Clock::time_point at;
    std::string text;
};

// The program under test, its standard error read line by line as it arrives.
class Program {
public:
    // The child gets an empty standard input, the pipe as its standard error and no arguments
    // beyond its own path; its standard output is inherited.
    explicit Program(const std::string& path) {
        int err[2];
        if (pipe(err) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        // Taken before the spawn, so that creating the process counts as start-up.
        started_ = Clock::now();
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0) {
            throw std::runtime_error("cannot start " + path);
        }
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to drop its copy of the write end. While it is open, read would never
        // report end of file and the join in the destructor would not return.
        close(err[1]);
        reader_ = std::thread([this, fd = err[0]] {
            std::string pending;
            char buffer[4096];
            ssize_t n;
            while ((n = read(fd, buffer, sizeof buffer)) > 0) {
                auto now = Clock::now();
                pending.append(buffer, static_cast<std::size_t>(n));
                std::size_t end;
                // Text without a newline waits in pending: "Regis" followed by "tered\nab" records
                // "Registered" with the second read's time and keeps "ab".
                while ((end = pending.find('\n')) != std::string::npos) {
                    std::lock_guard guard(mutex_);
                    lines_.push_back({now, pending.substr(0, end)});
                    pending.erase(0, end + 1);
                }
            }
            close(fd);
        });
    }
    // The order matters: the signal ends the child, waitpid reaps it, and the closed pipe then
    // lets the reader finish. The join comes before the mutex and the list are destroyed, as the
    // thread uses both.
    ~Program() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        reader_.join();
    }

    // Returns a copy, so the caller can walk it without the lock while the reader keeps appending.
    std::vector<LogLine> lines() {
        std::lock_guard guard(mutex_);
        return lines_;
    }
    Clock::time_point started() const { return started_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    Clock::time_point started_;
    std::thread reader_;
    std::mutex mutex_;
    std::vector<LogLine> lines_;
};

inline void serve_events_for(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// The arrival of the last "Registered shortcut" record, once the log has been quiet for a second.
inline std::optional<Clock::time_point> shortcuts_registered(Program& program) {
    auto deadline = Clock::now() + std::chrono::seconds(20);
    std::size_t seen = 0;
    auto quiet_since = Clock::now();
    while (Clock::now() < deadline) {
        serve_events_for(std::chrono::milliseconds(50));
        auto lines = program.lines();
        // Any new line restarts the quiet period, not just a shortcut record.
        if (lines.size() != seen) {
            seen = lines.size();
            quiet_since = Clock::now();
        }
        bool ready = std::any_of(lines.begin(), lines.end(),
                                 [](const LogLine& l) { return l.text.find("Registered shortcut") != std::string::npos; });
        if (ready && Clock::now() - quiet_since > std::chrono::seconds(1)) {
            // Searching from the end finds the last record. With records at 0.40 s and 0.55 s and
            // another line at 0.90 s, the wait ends after 1.90 s but the answer is 0.55 s.
            for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
                if (it->text.find("Registered shortcut") != std::string::npos) return it->at;
            }
        }
    }
    // Reached after 20 seconds without a record, or when the log was never quiet for long enough.
    return std::nullopt;
}

inline double resident_mb(pid_t pid) {
    std::ifstream status(std::filesystem::path("/proc") / std::to_string(pid) / "status");
    for (std::string line; std::getline(status, line);) {
        // The kernel gives the figure in kB, so 51200 becomes 50.0. A result of -1 means that the
        // status could not be read or has no such line.
        if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
    }
    return -1;
}

}  // namespace tray_bench

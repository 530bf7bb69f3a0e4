/*
 * Starts a program with posix_spawn, polls for its end and stops it when the object goes. The
 * constructor fixes the environment and the output file. The exit status is collected once and
 * kept in status_, which both wait_exit and terminate look at first, so a process that has been
 * reaped is neither waited for nor signalled again.
 */
#pragma once
// A program the test starts and ends itself: standard input from /dev/null,
// standard output and error appended to one file, environment variables set or
// (given as none) removed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace varnel::testing {

class ChildProcess {
public:
    // argv must not be empty, and argv[0] must be a path, since posix_spawn does not search PATH.
    ChildProcess(const std::vector<std::string>& argv, std::filesystem::path output,
                 const std::map<std::string, std::optional<std::string>>& env = {})
        : output_(std::move(output)) {
        std::vector<std::string> environment;
        // Inherited entries named in env are dropped here, so a new value replaces the old one
        // instead of standing beside it. With HOME set to "/tmp/x" and DISPLAY to none, both are
        // dropped and only HOME=/tmp/x is added below.
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry = *e;
            if (!env.contains(entry.substr(0, entry.find('=')))) environment.push_back(entry);
        }
        for (const auto& [name, value] : env) {
            if (value) environment.push_back(name + "=" + *value);
        }
        std::vector<char*> envp, args;
        // The pointers are taken only when the list is complete, as its growth could move the
        // strings.
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        // Actions run in the order added, so descriptor 1 is already the file here; both streams
        // share it.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        int spawned = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // An exception from the constructor skips the destructor, so terminate never signals a
        // pid_ of -1, which kill would take as all processes.
        if (spawned != 0) throw std::runtime_error("cannot start " + argv[0]);
    }
    ~ChildProcess() { terminate(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // The exit status (128 + signal when killed) once the process has ended
    // within `limit`, else none.
    std::optional<int> wait_exit(std::chrono::milliseconds limit) {
        if (status_) return status_;
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // A process ended by SIGKILL, signal 9, gives 137.
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return status_;
            }
            // Checked after the poll, so a limit of zero still looks once.
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    void terminate() {
        // The system may give the number of a reaped process to another one.
        if (status_) return;
        kill(pid_, SIGTERM);
        // Generous: a quit during the web engine's first start on a loaded machine.
        if (!wait_exit(std::chrono::seconds(20))) {
            kill(pid_, SIGKILL);
            // Reaps the killed process, which would otherwise stay as a zombie.
            wait_exit(std::chrono::seconds(5));
        }
    }

    std::string output() const {
        std::ifstream in(output_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path output_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace varnel::testing

/*
 * Starts a child on three pipes and serves them from one poll loop, so that neither side can block
 * the other on a full pipe. The loop ends when both output pipes are closed; the child is then
 * reaped and its status turned into one number, as a shell does it.
 */
#pragma once
// Runs a program with the given standard input and collects its output and status.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace varnel::testing {

struct ToolRun {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

inline ToolRun run_program(const std::vector<std::string>& argv, const std::string& input) {
    int in[2], out[2], err[2];
    // Close-on-exec keeps the pipe ends out of the child except for the copies made on 0, 1 and 2.
    // If it inherited in[1], it would hold its own input open and never see its end.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        throw std::runtime_error("spawn " + argv[0]);
    }
    // The parent gives up the child's ends; with its own copy of out[1] or err[1] open, read would
    // never report the end of output.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    ToolRun run;
    std::size_t written = 0;
    int in_fd = in[1];
    // POLLOUT promises some room, not room for the whole rest; a blocking write could hang while
    // the child waits for its output to be read.
    fcntl(in_fd, F_SETFL, O_NONBLOCK);
    if (input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
        // poll skips entries with a negative descriptor and leaves their revents at 0.
        fds[0].fd = out_open ? out[0] : -1;
        fds[1].fd = err_open ? err[0] : -1;
        poll(fds, 3, -1);
        char buf[65536];
        if (fds[0].revents) {
            ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) out_open = false; else run.out.append(buf, n);
        }
        if (fds[1].revents) {
            ssize_t n = read(err[0], buf, sizeof buf);
            if (n <= 0) err_open = false; else run.err.append(buf, n);
        }
        if (in_fd >= 0 && fds[2].revents) {
            ssize_t n = write(in_fd, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n < 0 || written == input.size()) {
                close(in_fd);
                in_fd = -1;
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Exit code 3 gives 3; a child killed by SIGKILL (9) gives 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

#ifdef VARNEL_RUN_TRANSFORM
// Runs build/tools/run-transform on `input`.
inline ToolRun run_transform(const std::string& id, const std::string& input, bool raw = false) {
    std::vector<std::string> argv = {VARNEL_RUN_TRANSFORM, id};
    if (raw) argv.push_back("--raw");
    return run_program(argv, input);
}
#endif

}  // namespace varnel::testing

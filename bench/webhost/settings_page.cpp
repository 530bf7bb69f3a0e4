// The settings window measured from outside: the idle tray program's memory before
// the first show, the time from a show request to the page's first paint, the
// bridge's round trip from the page, and the memory of the program and its web
// engine processes once the page is up. Prints one JSON line.
// Usage: bench_webhost VARNEL RUNS (inside a private desktop, see scenarios/webhost.py)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "webhost/devtools_client.h"

extern char** environ;
namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

namespace {

pid_t spawn(const std::vector<std::string>& argv, const std::string& log) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

double rss_mb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// The resident memory of the web engine's processes under `parent`.
double children_rss_mb(pid_t parent, int& count) {
    double total = 0;
    count = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat = read_file(entry.path() / "stat");
        auto close_paren = stat.rfind(')');
        if (close_paren == std::string::npos) continue;
        std::istringstream rest(stat.substr(close_paren + 2));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid != parent) continue;
        pid_t pid = std::stoi(entry.path().filename().string());
        total += rss_mb(pid);
        ++count;
    }
    return total;
}

bool wait_for_log(const std::string& log, const std::string& text, std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (read_file(log).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

double epoch_ms(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s VARNEL RUNS\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const std::string varnel = argv[1];
    const int runs = std::stoi(argv[2]);
    const int port = varnel::testing::free_loopback_port();
    setenv("QTWEBENGINE_REMOTE_DEBUGGING", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
    setenv("VARNEL_LOG", "info", 1);
    const std::string log = (fs::temp_directory_path() / ("varnel-webhost-" + std::to_string(getpid()) + ".log")).string();

    pid_t program = spawn({varnel}, log);
    if (!wait_for_log(log, "Registered shortcut ctrl+alt+6 for base64_encode_text", std::chrono::seconds(60))) {
        std::fprintf(stderr, "the tray program did not start\n%s", read_file(log).c_str());
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    double idle_rss = rss_mb(program);

    // The show request is answered before it is handled: its end is the show's start.
    pid_t link = spawn({varnel, "varnel://app/settings"}, log + ".link");
    int status = 0;
    waitpid(link, &status, 0);
    auto shown = Clock::now();
    varnel::testing::DevTools page;
    if (!page.connect(port, "varnel-ui://app/", std::chrono::seconds(60)) ||
        !page.wait_for("performance.getEntriesByType('paint').length > 0 && "
                       "document.getElementById('root').childElementCount > 0",
                       std::chrono::seconds(60))) {
        std::fprintf(stderr, "the settings page did not paint\n%s", read_file(log).c_str());
        kill(program, SIGTERM);
        return 1;
    }
    auto painted = page.evaluate("performance.timeOrigin + performance.getEntriesByType('paint')[0].startTime");
    double first_paint_ms = painted.value.get<double>() - epoch_ms(shown);

    auto trips = page.evaluate("(async () => { const t = []; for (let i = 0; i < " + std::to_string(runs) +
                               "; ++i) { const s = performance.now(); await window.varnel.invoke('get_version', {}); "
                               "t.push(performance.now() - s); } t.sort((a, b) => a - b); "
                               "const u = []; for (let i = 0; i < " +
                               std::to_string(runs) +
                               "; ++i) { const s = performance.now(); await new Promise(r => setTimeout(r, 0)); "
                               "u.push(performance.now() - s); } u.sort((a, b) => a - b); "
                               "return [t[t.length >> 1], u[u.length >> 1]]; })()",
                               std::chrono::seconds(120));
    if (!trips.ok) {
        std::fprintf(stderr, "the bridge round trips failed: %s\n", trips.error.c_str());
        kill(program, SIGTERM);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    int engine_count = 0;
    double engine_rss = children_rss_mb(program, engine_count);
    double program_rss = rss_mb(program);
    kill(program, SIGTERM);
    waitpid(program, &status, 0);

    std::printf("{\"idle_rss_mb\": %.1f, \"first_paint_ms\": %.1f, \"bridge_median_ms\": %.3f, "
                "\"timer_median_ms\": %.3f, \"runs\": %d, \"program_rss_mb\": %.1f, \"engine_processes\": %d, "
                "\"engine_rss_mb\": %.1f}\n",
                idle_rss, first_paint_ms, trips.value[0].get<double>(), trips.value[1].get<double>(), runs,
                program_rss, engine_count, engine_rss);
    return 0;
}

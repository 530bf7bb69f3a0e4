// The settings window measured from outside: the idle tray program's memory before
// the first show; from a show request to the page's first contentful paint and to
// the transform list, for the first show of a fresh program and for a second show
// after a hide; the bridge's round trip from the page; and the memory of the
// program and its web engine processes once the page is up. Each show run starts
// a fresh program; prints the medians as one JSON line.
// Usage: bench_webhost VARNEL TRIPS [SHOWS] (inside a private desktop, see scenarios/webhost.py)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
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

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The show request from outside, as a deep link: its process ends once the running
// program has taken the request, before it is handled. Gives the epoch times of the
// link's start and end; the show begins between them.
std::pair<double, double> request_show(const std::string& varnel, const std::string& log) {
    const double asked = epoch_ms(Clock::now());
    pid_t link = spawn({varnel, "varnel://app/settings"}, log + ".link");
    int status = 0;
    waitpid(link, &status, 0);
    return {asked, epoch_ms(Clock::now())};
}

const char* const kRows = "document.querySelector('.transforms-view .table-row') !== null";

// Installed as soon as the page is reachable: the page's clock when the list's
// first row enters the DOM, or null when it was there before the bench could look.
// False while the engine still shows the document before the page's.
const std::string kWatchList = std::string("location.href.startsWith('varnel-ui://app/') && "
                                           "(window.__benchList = new Promise(resolve => { const rows = () => ") +
                               kRows +
                               "; if (rows()) return resolve(null); new MutationObserver((_, o) => { if (rows()) "
                               "{ o.disconnect(); resolve(performance.timeOrigin + performance.now()); } })"
                               ".observe(document, {childList: true, subtree: true}); }), true)";

// The second show, asked from the hidden page through the bridge as the tray's item
// asks it, timed on the page's clock. Once visible, the second animation frame's
// callback means the first frame after the show was produced; the list time is
// that frame's if the rows are there, else the first frame after they arrive.
const std::string kReshow =
    std::string("new Promise(resolve => { const rows = () => ") + kRows +
    "; const frame = f => requestAnimationFrame(() => requestAnimationFrame(f)); "
    "document.addEventListener('visibilitychange', function on() { if (document.visibilityState !== 'visible') "
    "return; document.removeEventListener('visibilitychange', on); frame(() => { const painted = performance.now(); "
    "if (rows()) return resolve([start, painted, painted]); new MutationObserver((_, o) => { if (rows()) "
    "{ o.disconnect(); frame(() => resolve([start, painted, performance.now()])); } })"
    ".observe(document, {childList: true, subtree: true}); }); }); "
    "const start = performance.now(); window.varnel.invoke('show_settings', {}); })";

struct ShowRun {
    bool ok = false;
    double idle_rss = 0, first_paint = 0, first_contentful = 0, first_contentful_from_start = 0, first_list = -1;
    double second_paint = 0, second_list = 0, frame_floor = 0;
};

// One fresh program: its first show, a hide, its second show. `after` runs with the
// page still up, before the program is ended.
ShowRun show_twice(const std::string& varnel, const std::string& log,
                   const std::function<bool(varnel::testing::DevTools&, pid_t)>& after) {
    ShowRun run;
    const int port = varnel::testing::free_loopback_port();
    setenv("QTWEBENGINE_REMOTE_DEBUGGING", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
    fs::remove(log);
    pid_t program = spawn({varnel}, log);
    auto fail = [&](const std::string& what) {
        std::fprintf(stderr, "%s\n%s", what.c_str(), read_file(log).c_str());
        kill(program, SIGTERM);
        int status = 0;
        waitpid(program, &status, 0);
        return run;
    };
    if (!wait_for_log(log, "Registered shortcut ctrl+alt+6 for base64_encode_text", std::chrono::seconds(60))) {
        return fail("the tray program did not start");
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    run.idle_rss = rss_mb(program);

    const auto [asked, shown] = request_show(varnel, log);
    varnel::testing::DevTools page;
    if (!page.connect(port, "varnel-ui://app/", std::chrono::seconds(60), std::chrono::milliseconds(5))) {
        return fail("the settings page never came up");
    }
    auto watching = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (page.evaluate(kWatchList).value != true) {
        if (std::chrono::steady_clock::now() > watching) return fail("could not watch the transform list");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!page.wait_for("performance.getEntriesByName('first-contentful-paint').length > 0", std::chrono::seconds(60))) {
        return fail("the settings page did not paint");
    }
    auto paints = page.evaluate(
        "['first-paint', 'first-contentful-paint'].map(n => performance.timeOrigin + "
        "performance.getEntriesByName(n)[0].startTime)");
    auto listed = page.evaluate("window.__benchList", std::chrono::seconds(60));
    if (!paints.ok || !listed.ok) return fail("the page's timings could not be read");
    run.first_paint = paints.value[0].get<double>() - shown;
    run.first_contentful = paints.value[1].get<double>() - shown;
    run.first_contentful_from_start = paints.value[1].get<double>() - asked;
    if (listed.value.is_number()) run.first_list = listed.value.get<double>() - shown;

    // Hidden as the page's own command does it; a close of the window hides it alike.
    if (!page.evaluate("window.varnel.invoke('hide_settings', {}).then(() => true)").ok ||
        !page.wait_for("document.visibilityState === 'hidden'", std::chrono::seconds(20))) {
        return fail("the settings window did not hide");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto again = page.evaluate(kReshow, std::chrono::seconds(60));
    if (!again.ok || !again.value.is_array()) return fail("the second show never produced a frame: " + again.error);
    run.second_paint = again.value[1].get<double>() - again.value[0].get<double>();
    run.second_list = again.value[2].get<double>() - again.value[0].get<double>();
    // The floor of that figure: the same two frames asked of the page while it is shown.
    auto floor = page.evaluate(
        "(async () => { const t = []; for (let i = 0; i < 15; ++i) { const s = performance.now(); "
        "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))); t.push(performance.now() - s); } "
        "t.sort((a, b) => a - b); return t[t.length >> 1]; })()");
    if (!floor.ok) return fail("the shown page's frames could not be timed");
    run.frame_floor = floor.value.get<double>();

    run.ok = after(page, program);
    kill(program, SIGTERM);
    int status = 0;
    waitpid(program, &status, 0);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s VARNEL TRIPS [SHOWS]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const std::string varnel = argv[1];
    const int trips_count = std::stoi(argv[2]);
    const int shows = argc == 4 ? std::stoi(argv[3]) : 5;
    setenv("VARNEL_LOG", "info", 1);
    const std::string log = (fs::temp_directory_path() / ("varnel-webhost-" + std::to_string(getpid()) + ".log")).string();

    // The bridge and memory figures come from the first program, once its page is up.
    double bridge = 0, timer = 0, program_rss = 0, engine_rss = 0;
    int engine_count = 0;
    auto measure_page = [&](varnel::testing::DevTools& page, pid_t program) {
        const std::string n = std::to_string(trips_count);
        auto trips = page.evaluate("(async () => { const t = []; for (let i = 0; i < " + n +
                                       "; ++i) { const s = performance.now(); await window.varnel.invoke('get_version', {}); "
                                       "t.push(performance.now() - s); } t.sort((a, b) => a - b); "
                                       "const u = []; for (let i = 0; i < " + n +
                                       "; ++i) { const s = performance.now(); await new Promise(r => setTimeout(r, 0)); "
                                       "u.push(performance.now() - s); } u.sort((a, b) => a - b); "
                                       "return [t[t.length >> 1], u[u.length >> 1]]; })()",
                                   std::chrono::seconds(120));
        if (!trips.ok) {
            std::fprintf(stderr, "the bridge round trips failed: %s\n", trips.error.c_str());
            return false;
        }
        bridge = trips.value[0].get<double>();
        timer = trips.value[1].get<double>();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        engine_rss = children_rss_mb(program, engine_count);
        program_rss = rss_mb(program);
        return true;
    };

    std::vector<double> idle, paint, contentful, contentful_from_start, list, second_paint, second_list, frame_floor;
    int list_missed = 0;
    for (int i = 0; i < shows; ++i) {
        ShowRun run = show_twice(varnel, log, i == 0 ? std::function(measure_page)
                                                     : [](varnel::testing::DevTools&, pid_t) { return true; });
        if (!run.ok) return 1;
        idle.push_back(run.idle_rss);
        paint.push_back(run.first_paint);
        contentful.push_back(run.first_contentful);
        contentful_from_start.push_back(run.first_contentful_from_start);
        if (run.first_list >= 0) {
            list.push_back(run.first_list);
        } else {
            ++list_missed;
        }
        second_paint.push_back(run.second_paint);
        second_list.push_back(run.second_list);
        frame_floor.push_back(run.frame_floor);
        std::fprintf(stderr,
                     "show run %d: first paint %.1f ms, contentful %.1f ms (%.1f ms from the link's start), "
                     "list %.1f ms; second %.1f ms, list %.1f ms, two frames shown %.1f ms\n",
                     i + 1, run.first_paint, run.first_contentful, run.first_contentful_from_start, run.first_list,
                     run.second_paint, run.second_list, run.frame_floor);
    }
    if (list.empty()) {
        std::fprintf(stderr, "the transform list was always there before the bench could watch for it\n");
        return 1;
    }

    std::printf("{\"idle_rss_mb\": %.1f, \"first_paint_ms\": %.1f, \"first_contentful_paint_ms\": %.1f, "
                "\"first_contentful_from_link_start_ms\": %.1f, \"first_list_ms\": %.1f, \"list_missed\": %d, "
                "\"second_paint_ms\": %.1f, \"second_list_ms\": %.1f, \"frame_floor_ms\": %.1f, "
                "\"shows\": %d, \"bridge_median_ms\": %.3f, \"timer_median_ms\": %.3f, \"runs\": %d, "
                "\"program_rss_mb\": %.1f, \"engine_processes\": %d, \"engine_rss_mb\": %.1f}\n",
                median(idle), median(paint), median(contentful), median(contentful_from_start), median(list),
                list_missed, median(second_paint), median(second_list), median(frame_floor), shows, bridge, timer,
                trips_count, program_rss, engine_count, engine_rss);
    return 0;
}

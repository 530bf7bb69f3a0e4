// The tray program measured from outside, as a user meets it: start-up until its
// shortcuts are registered, resident memory while idle in the tray, and the time
// from a hotkey press to the transformed text on the clipboard.
//
//   bench_shell VARNEL TRANSFORM_ID KEY INPUT_FILE [RUNS]
//
// Runs inside a private desktop (tests/platform/with-desktop): starts VARNEL, puts
// the input on the clipboard, presses Ctrl+Alt+KEY through XTest and waits for the
// clipboard's owner to change. Prints one JSON object.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct LogLine {
    Clock::time_point at;
    std::string text;
};

// The program under test, its standard error read line by line as it arrives.
class Program {
public:
    explicit Program(const std::string& path) {
        int err[2];
        if (pipe(err) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        started_ = Clock::now();
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0) {
            throw std::runtime_error("cannot start " + path);
        }
        posix_spawn_file_actions_destroy(&actions);
        close(err[1]);
        reader_ = std::thread([this, fd = err[0]] {
            std::string pending;
            char buffer[4096];
            ssize_t n;
            while ((n = read(fd, buffer, sizeof buffer)) > 0) {
                auto now = Clock::now();
                pending.append(buffer, static_cast<std::size_t>(n));
                std::size_t end;
                while ((end = pending.find('\n')) != std::string::npos) {
                    std::lock_guard guard(mutex_);
                    lines_.push_back({now, pending.substr(0, end)});
                    pending.erase(0, end + 1);
                }
            }
            close(fd);
        });
    }
    ~Program() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        reader_.join();
    }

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

void serve_events_for(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// The arrival of the last "Registered shortcut" record, once the log has been quiet for a second.
std::optional<Clock::time_point> shortcuts_registered(Program& program) {
    auto deadline = Clock::now() + std::chrono::seconds(20);
    std::size_t seen = 0;
    auto quiet_since = Clock::now();
    while (Clock::now() < deadline) {
        serve_events_for(std::chrono::milliseconds(50));
        auto lines = program.lines();
        if (lines.size() != seen) {
            seen = lines.size();
            quiet_since = Clock::now();
        }
        bool ready = std::any_of(lines.begin(), lines.end(),
                                 [](const LogLine& l) { return l.text.find("Registered shortcut") != std::string::npos; });
        if (ready && Clock::now() - quiet_since > std::chrono::seconds(1)) {
            for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
                if (it->text.find("Registered shortcut") != std::string::npos) return it->at;
            }
        }
    }
    return std::nullopt;
}

double resident_mb(pid_t pid) {
    std::ifstream status(std::filesystem::path("/proc") / std::to_string(pid) / "status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
    }
    return -1;
}

class Keyboard {
public:
    Keyboard() : display_(XOpenDisplay(nullptr)) {}
    ~Keyboard() {
        if (display_) XCloseDisplay(display_);
    }
    void send(const char* keysym, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XStringToKeysym(keysym)), down ? True : False, 0);
        XFlush(display_);
    }

private:
    Display* display_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: bench_shell VARNEL TRANSFORM_ID KEY INPUT_FILE [RUNS]\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    std::string transform = argv[2];
    std::string key = argv[3];
    std::ifstream in(argv[4], std::ios::binary);
    std::string input((std::istreambuf_iterator<char>(in)), {});
    int runs = argc > 5 ? std::atoi(argv[5]) : 30;

    setenv("VARNEL_LOG", "info", 1);
    Program varnel(argv[1]);
    auto registered = shortcuts_registered(varnel);
    if (!registered) {
        std::fprintf(stderr, "the program did not register its shortcuts\n");
        for (const auto& l : varnel.lines()) std::fprintf(stderr, "%s\n", l.text.c_str());
        return 1;
    }
    double startup_ms = ms_between(varnel.started(), *registered);
    serve_events_for(std::chrono::seconds(2));
    double idle_mb = resident_mb(varnel.pid());

    QClipboard* clipboard = QGuiApplication::clipboard();
    Keyboard keyboard;
    std::vector<double> samples;
    std::string first_output;
    for (int i = 0; i < runs; ++i) {
        clipboard->setText(QString::fromStdString(input));
        serve_events_for(std::chrono::milliseconds(100));
        QEventLoop loop;
        auto changed = QObject::connect(clipboard, &QClipboard::changed, &loop, [&](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard) loop.quit();
        });
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        keyboard.send("Control_L", true);
        keyboard.send("Alt_L", true);
        auto pressed = Clock::now();
        keyboard.send(key.c_str(), true);
        loop.exec();
        auto done = Clock::now();
        QObject::disconnect(changed);
        keyboard.send(key.c_str(), false);
        keyboard.send("Alt_L", false);
        keyboard.send("Control_L", false);
        if (done - pressed >= std::chrono::milliseconds(5000)) {
            std::fprintf(stderr, "press %d: the clipboard did not change\n", i);
            return 1;
        }
        samples.push_back(ms_between(pressed, done));
        if (i == 0) first_output = clipboard->text().toStdString();
        serve_events_for(std::chrono::milliseconds(100));
    }
    if (first_output.empty() || first_output == input) {
        std::fprintf(stderr, "the clipboard did not get the transformed text\n");
        return 1;
    }
    double busy_mb = resident_mb(varnel.pid());
    std::sort(samples.begin(), samples.end());
    double median = samples[samples.size() / 2];
    if (samples.size() % 2 == 0) median = (samples[samples.size() / 2 - 1] + median) / 2;
    std::printf(
        "{\"transform\": \"%s\", \"input_bytes\": %zu, \"output_bytes\": %zu, \"runs\": %d, \"median_ms\": %.2f, "
        "\"min_ms\": %.2f, \"max_ms\": %.2f, \"startup_ms\": %.1f, \"idle_rss_mb\": %.1f, \"rss_after_runs_mb\": %.1f}\n",
        transform.c_str(), input.size(), first_output.size(), runs, median, samples.front(), samples.back(), startup_ms,
        idle_mb, busy_mb);
    return 0;
}

// The tray program measured from outside, as a user meets it: start-up until its
// shortcuts are registered, resident memory while idle in the tray, and the time
// from a hotkey press to the transformed text on the clipboard.
//
//   bench_shell VARNEL TRANSFORM_ID KEY INPUT_FILE [RUNS]
//
// Runs inside a private desktop (tests/platform/with-desktop): starts VARNEL, puts
// the input on the clipboard, presses Ctrl+Alt+KEY through XTest and waits for the
// clipboard's owner to change. Prints one JSON object.
#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tray_process.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using namespace tray_bench;

// Sends key events over an X connection of its own, separate from the one Qt uses, and closes it
// when destroyed.
class Keyboard {
public:
    Keyboard() : display_(XOpenDisplay(nullptr)) {}
    ~Keyboard() {
        if (display_) XCloseDisplay(display_);
    }
    void send(const char* keysym, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XStringToKeysym(keysym)), down ? True : False, 0);
        // Xlib buffers requests, so without the flush the event could stay in this process while
        // the caller already waits for its effect.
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
    // Used only as a label in the printed JSON; the key decides which transform the program runs.
    std::string transform = argv[2];
    std::string key = argv[3];
    std::ifstream in(argv[4], std::ios::binary);
    std::string input((std::istreambuf_iterator<char>(in)), {});
    int runs = argc > 5 ? std::atoi(argv[5]) : 30;

    // Must come before the program is started, because the child gets the environment as it is at
    // the spawn.
    setenv("VARNEL_LOG", "info", 1);
    Program varnel(argv[1]);
    auto registered = shortcuts_registered(varnel);
    if (!registered) {
        std::fprintf(stderr, "the program did not register its shortcuts\n");
        for (const auto& l : varnel.lines()) std::fprintf(stderr, "%s\n", l.text.c_str());
        return 1;
    }
    // Measured to the arrival of the last record, so the quiet second that shortcuts_registered
    // waits out is not counted.
    double startup_ms = ms_between(varnel.started(), *registered);
    serve_events_for(std::chrono::seconds(2));
    double idle_mb = resident_mb(varnel.pid());

    QClipboard* clipboard = QGuiApplication::clipboard();
    Keyboard keyboard;
    std::vector<double> samples;
    std::string first_output;
    for (int i = 0; i < runs; ++i) {
        // Each run puts the input back, since the run before left transformed text. This process
        // then owns the clipboard and can answer a request for the text only while its event loop
        // runs.
        clipboard->setText(QString::fromStdString(input));
        // Lets the change signal of our own setText pass before the handler below is connected;
        // otherwise it could end the wait at once.
        serve_events_for(std::chrono::milliseconds(100));
        QEventLoop loop;
        auto changed = QObject::connect(clipboard, &QClipboard::changed, &loop, [&](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard) loop.quit();
        });
        // The timer is tied to this loop object, so one left over from a quick run dies with it
        // and cannot cut a later run short.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        keyboard.send("Control_L", true);
        keyboard.send("Alt_L", true);
        // The clock starts with the modifiers already sent, so only the last key's press is in the
        // sample.
        auto pressed = Clock::now();
        keyboard.send(key.c_str(), true);
        loop.exec();
        auto done = Clock::now();
        QObject::disconnect(changed);
        // The keys are released before the timeout check, so an early return leaves none of them
        // held down.
        keyboard.send(key.c_str(), false);
        keyboard.send("Alt_L", false);
        keyboard.send("Control_L", false);
        // The timer and the clipboard signal end the loop in the same way, so the elapsed time
        // tells them apart.
        if (done - pressed >= std::chrono::milliseconds(5000)) {
            std::fprintf(stderr, "press %d: the clipboard did not change\n", i);
            return 1;
        }
        samples.push_back(ms_between(pressed, done));
        // Read after the clock has stopped, so fetching the text is not part of the sample.
        if (i == 0) first_output = clipboard->text().toStdString();
        serve_events_for(std::chrono::milliseconds(100));
    }
    // With zero runs first_output is still empty, so this return also keeps the median below from
    // indexing an empty vector.
    if (first_output.empty() || first_output == input) {
        std::fprintf(stderr, "the clipboard did not get the transformed text\n");
        return 1;
    }
    double busy_mb = resident_mb(varnel.pid());
    std::sort(samples.begin(), samples.end());
    // For an even count the two middle values are averaged: 30 samples use indexes 14 and 15,
    // while 5 samples use index 2 alone.
    double median = samples[samples.size() / 2];
    if (samples.size() % 2 == 0) median = (samples[samples.size() / 2 - 1] + median) / 2;
    std::printf(
        "{\"transform\": \"%s\", \"input_bytes\": %zu, \"output_bytes\": %zu, \"runs\": %d, \"median_ms\": %.2f, "
        "\"min_ms\": %.2f, \"max_ms\": %.2f, \"startup_ms\": %.1f, \"idle_rss_mb\": %.1f, \"rss_after_runs_mb\": %.1f}\n",
        transform.c_str(), input.size(), first_output.size(), runs, median, samples.front(), samples.back(), startup_ms,
        idle_mb, busy_mb);
    return 0;
}

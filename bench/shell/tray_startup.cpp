// Varnel's start-up and idle memory against the smallest tray program of its kind
// (minimal_tray.cpp), on the same private desktop (tests/platform/with-desktop).
//
//   bench_tray_startup VARNEL PEER [RUNS]
//
// Starts the two in turn, RUNS times each, alternated: each run is timed from the
// start to its last "Registered shortcut" record, its resident memory read after
// two idle seconds, and it is ended before the next starts. Prints one JSON object
// with the medians and their ratios.
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tray_process.h"

namespace {

using namespace tray_bench;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Samples {
    std::vector<double> startup_ms;
    std::vector<double> idle_mb;
};

bool measure(const std::string& path, Samples& samples) {
    Program program(path);
    auto registered = shortcuts_registered(program);
    if (!registered) {
        std::fprintf(stderr, "%s did not register its shortcuts\n", path.c_str());
        for (const auto& l : program.lines()) std::fprintf(stderr, "%s\n", l.text.c_str());
        return false;
    }
    samples.startup_ms.push_back(ms_between(program.started(), *registered));
    serve_events_for(std::chrono::seconds(2));
    samples.idle_mb.push_back(resident_mb(program.pid()));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_tray_startup VARNEL PEER [RUNS]\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 11;
    setenv("VARNEL_LOG", "info", 1);
    Samples varnel, peer;
    for (int i = 0; i < runs; ++i) {
        // Alternated, and which goes first alternates too.
        bool varnel_first = i % 2 == 0;
        if (!measure(varnel_first ? argv[1] : argv[2], varnel_first ? varnel : peer)) return 1;
        if (!measure(varnel_first ? argv[2] : argv[1], varnel_first ? peer : varnel)) return 1;
    }
    double varnel_ms = median(varnel.startup_ms), peer_ms = median(peer.startup_ms);
    double varnel_mb = median(varnel.idle_mb), peer_mb = median(peer.idle_mb);
    std::printf(
        "{\"runs\": %d, \"startup_ms\": %.1f, \"peer_startup_ms\": %.1f, \"startup_ratio\": %.2f, "
        "\"idle_rss_mb\": %.1f, \"peer_idle_rss_mb\": %.1f, \"rss_ratio\": %.2f}\n",
        runs, varnel_ms, peer_ms, varnel_ms / peer_ms, varnel_mb, peer_mb, varnel_mb / peer_mb);
    return 0;
}

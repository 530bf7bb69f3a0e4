// The command layer in process: the page's listings answered through the router
// (dispatch, a task, the JSON answer) against the application state's own call,
// with the 37 builtins and 100 plugin transforms; and the argument reader with
// the answer writer alone, per call; validate_hotkey against the hotkey parser.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>

#include "app_core/app_core.h"
#include "commands/args.h"
#include "commands/router.h"
#include "config/records.h"
#include "hotkeys/combo.h"
#include "transforms/model_json.h"

namespace {

namespace fs = std::filesystem;
using namespace varnel;

// A configuration folder with one plugin of 100 transforms, and the state started on it.
struct Setup {
    Setup() {
        std::string pattern = (fs::temp_directory_path() / "varnel-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
        setenv("XDG_CONFIG_HOME", root.c_str(), 1);
        fs::create_directories(root / "Varnel" / "plugins" / "many");
        std::ofstream manifest(root / "Varnel" / "plugins" / "many" / "plugin.json");
        manifest << R"({"plugin": {"id": "many", "name": "Many"}, "transforms": [)";
        for (int i = 0; i < 100; ++i) {
            manifest << (i ? "," : "") << R"({"id": "upper)" << i
                     << R"(", "name": "Upper case", "description": "Upper-cases the text", "input_types": ["text/plain"],)"
                     << R"( "output_type": "text/plain"})";
        }
        manifest << "]}";
        manifest.close();
        app_core::CoreServices services;
        services.get_api_key = [](std::string_view) -> Result<std::optional<std::string>> { return std::nullopt; };
        core = *app_core::AppCore::create(services);
        if (core->transform_registry->count() < 137) std::abort();
        router = std::make_unique<commands::CommandRouter>(
            commands::CommandContext{core, std::make_shared<commands::UnavailableDesktop>("bench"), &tasks});
    }
    ~Setup() {
        router.reset();
        fs::remove_all(root);
    }

    commands::Answer call(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
        std::promise<commands::Answer> answered;
        auto answer = answered.get_future();
        router->route(commands::Invocation(command, std::move(args),
                                           [&answered](commands::Answer a) { answered.set_value(std::move(a)); }));
        return answer.get();
    }

    fs::path root;
    std::shared_ptr<app_core::AppCore> core;
    base::TaskRunner tasks;
    std::unique_ptr<commands::CommandRouter> router;
};

Setup& setup() {
    static Setup instance;
    return instance;
}

void BM_Command(benchmark::State& state, const char* command) {
    auto& s = setup();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto answer = s.call(command);
        bytes = answer.text.size();
        benchmark::DoNotOptimize(answer);
    }
    state.counters["answer_bytes"] = static_cast<double>(bytes);
}

void BM_CoreTransformsByPack(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) benchmark::DoNotOptimize(s.core->get_transforms_by_pack());
}

void BM_CoreListTransforms(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) benchmark::DoNotOptimize(s.core->list_transforms());
}

// The listing's answer without the task: the state's call and the JSON writing.
void BM_ListingAnswerInline(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) benchmark::DoNotOptimize(transforms::compact(transforms::to_json(s.core->list_transforms())));
}

// What every call adds around its body: reading two keys and writing a record.
void BM_ArgsAndAnswer(benchmark::State& state) {
    const nlohmann::json args = {{"transformId", "html_to_markdown"}, {"enabled", true}, {"extra", "ignored"}};
    const config::GlobalSettings settings;
    for (auto _ : state) {
        auto read = commands::args::read("set_transform_enabled", args, commands::args::Text{"transformId"},
                                         commands::args::Boolean{"enabled"});
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(commands::Answer::json_text(settings.to_json_value()));
    }
}

// The same with a record answer of nine keys written through nlohmann's ordered writer.
void BM_ArgsAndEntryAnswer(benchmark::State& state) {
    const nlohmann::json args = {{"transformId", "html_to_markdown"}, {"content", "<p>x</p>"}};
    transforms::TransformEntry entry{setup().core->transform_registry->list().front(), true, "Ctrl+Alt+M"};
    for (auto _ : state) {
        auto read = commands::args::read("execute_transform", args, commands::args::Text{"transformId"},
                                         commands::args::Text{"content"});
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(commands::Answer::value(transforms::to_json(entry)));
    }
}

// validate_hotkey as the page calls it on every recorded combination: answered on
// the calling thread, without a task; against the parser and the two forms alone.
void BM_ValidateHotkey(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) {
        auto answer = s.call("validate_hotkey", {{"hotkey", "cmdorctrl+shift+alt+k"}});
        benchmark::DoNotOptimize(answer);
    }
}

void BM_ParseHotkeyForms(benchmark::State& state) {
    for (auto _ : state) {
        auto combo = hotkeys::parse_hotkey("cmdorctrl+shift+alt+k");
        benchmark::DoNotOptimize(combo->to_display_string());
        benchmark::DoNotOptimize(combo->to_shortcut_string());
    }
}

}  // namespace

BENCHMARK(BM_ValidateHotkey)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseHotkeyForms)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Command, get_transforms_by_pack, "get_transforms_by_pack")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CoreTransformsByPack)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Command, get_transforms, "get_transforms")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CoreListTransforms)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListingAnswerInline)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Command, get_settings, "get_settings")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Command, get_version, "get_version")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArgsAndAnswer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArgsAndEntryAnswer)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

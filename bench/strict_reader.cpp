// The strict JSON reader (positions, every member kept) against a plain nlohmann
// parse of the same text, and a whole plugin manifest read into its records.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "formats/json_reader.h"
#include "plugins/handlers.h"
#include "plugins/manifest.h"

namespace {

std::string manifest_text(int transforms) {
    std::string text = R"({"plugin": {"id": "p", "name": "P", "tags": ["a", "b"]}, "transforms": [)";
    for (int i = 0; i < transforms; ++i) {
        // The separator goes before each entry but the first, as JSON allows no trailing comma.
        if (i) text += ",\n";
        text += R"({"id": "t)" + std::to_string(i) +
                R"(", "name": "Transform", "description": "d\u00e9scription", "input_types": ["text/plain", )"
                R"("text/html"], "output_type": "text/plain", "config": {"n": 1.5, "list": [1, 2, 3]}})";
    }
    return text + "]}";
}

void BM_StrictRead(benchmark::State& state) {
    std::string text = manifest_text(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(varnel::formats::read_json(text));
    // Iterations times the text's size gives a rate in bytes per second. BM_NlohmannParse builds
    // the same text for the same argument, so their rates compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_NlohmannParse(benchmark::State& state) {
    std::string text = manifest_text(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ManifestRecords(benchmark::State& state) {
    std::string text = manifest_text(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(varnel::plugins::read_plugin_manifest_json(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_CsvToSql(benchmark::State& state) {
    std::string csv = "id,name,note\n";
    // The quoted field holds a comma that must not split it and an apostrophe, which an SQL string
    // literal has to escape.
    for (int i = 0; i < state.range(0); ++i) csv += std::to_string(i) + ",\"O'Brien, J\",plain text\n";
    auto content = varnel::transforms::ClipboardContent::plain(csv);
    for (auto _ : state) benchmark::DoNotOptimize(varnel::plugins::handlers::csv_to_sql(content));
    // Counts the CSV read, not the SQL produced.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * csv.size()));
}

}  // namespace

BENCHMARK(BM_StrictRead)->Arg(100)->Arg(5000);
BENCHMARK(BM_NlohmannParse)->Arg(100)->Arg(5000);
BENCHMARK(BM_ManifestRecords)->Arg(100)->Arg(5000);
BENCHMARK(BM_CsvToSql)->Arg(1000)->Arg(100000);
BENCHMARK_MAIN();

// Runs a transform that needs settings run-transform has no way to give: the
// script transform with a script path, or the custom API transform with a URL.
// Standard input is the clipboard text; the answer goes to standard output, an
// error to standard error with status 1. Used by scenarios/findings.py.
//
// Usage: bench_configured_runner script PATH [TIMEOUT_SECS]
//        bench_configured_runner custom_api URL
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/fair_lock.h"
#include "transforms/builtin/custom_api.h"
#include "transforms/builtin/script.h"
#include "transforms/catalogue.h"

using namespace varnel;
using namespace varnel::transforms;

namespace {

TransformInfo builtin_info(std::string_view id) {
    for (const auto& info : builtin_descriptors()) {
        if (info.id == id) return info;
    }
    throw std::runtime_error("no builtin " + std::string(id));
}

std::string read_stdin() {
    std::string data;
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) data.append(buffer, n);
    return data;
}

int usage() {
    std::fprintf(stderr, "usage: bench_configured_runner script PATH [TIMEOUT_SECS] | custom_api URL\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string_view kind = argv[1];
    std::unique_ptr<TransformHandler> transform;
    if (kind == "script") {
        builtin::ScriptSettings settings{argv[2], {}, argc > 3 ? std::stoull(argv[3]) : 30};
        transform = std::make_unique<builtin::ScriptTransform>(builtin_info("script_transform"), settings);
    } else if (kind == "custom_api") {
        builtin::CustomApiConfig config;
        config.url = argv[2];
        transform = std::make_unique<builtin::CustomApiTransform>(
            builtin_info("custom_api"), std::make_shared<base::FairRwLocked<builtin::CustomApiConfig>>(config));
    } else {
        return usage();
    }
    auto result = transform->execute(ClipboardContent::plain(read_stdin()));
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().display().c_str());
        return 1;
    }
    if (!result->success) {
        std::fprintf(stderr, "%s\n", result->error.value_or("").c_str());
        return 1;
    }
    if (result->content && result->content->text) std::fwrite(result->content->text->data(), 1, result->content->text->size(), stdout);
    return 0;
}

// run-transform ID [--raw]: runs one registered transform on standard input.
// A developer tool for tests and benchmarks; its output contract stays stable.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "support/http.h"
#include "support/logging.h"
#include "transforms/model_json.h"
#include "transforms/registry.h"

using namespace varnel;
using namespace varnel::transforms;

namespace {

int usage() {
    std::fputs("usage: run-transform ID [--raw] < input\n", stderr);
    return 2;
}

std::string read_stdin() {
    std::string data;
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) data.append(buffer, n);
    return data;
}

}  // namespace

int main(int argc, char** argv) {
    std::string id;
    bool raw = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--raw") {
            raw = true;
        } else if (id.empty() && !arg.starts_with("--")) {
            id = arg;
        } else {
            return usage();
        }
    }
    if (id.empty()) return usage();
    log::init_from_env();
    support::http::global_init();

    TransformRegistry registry;
    registry.register_builtins();

    auto transform = registry.get(id);
    if (!transform) {
        std::fprintf(stderr, "%s\n", AppError::transform_not_found(id).display().c_str());
        return 1;
    }
    auto content = ClipboardContent::from_plain_text(read_stdin());
    auto result = transform->execute(content);
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().display().c_str());
        return 1;
    }
    if (!raw) {
        std::string line = compact(to_json(*result));
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        return 0;
    }
    if (!result->success) {
        std::fprintf(stderr, "%s\n", result->error.value_or("").c_str());
        return 1;
    }
    if (result->content) {
        const auto& out = result->content->html ? result->content->html : result->content->text;
        if (out) std::fwrite(out->data(), 1, out->size(), stdout);
    }
    return 0;
}

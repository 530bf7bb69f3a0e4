// run-transform ID [--raw]: runs one registered transform on standard input.
// A developer tool for tests and benchmarks; its output contract stays stable.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "base/large_buffer.h"
#include "base/logging.h"
#include "base/task_guard.h"
#include "base/utf8.h"
#include "plugins/registry.h"
#include "transforms/catalogue.h"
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
    // A file on standard input is read straight into one buffer of its size
    // (benchmarks feed large files); a pipe grows the buffer as it delivers.
    struct stat st;
    std::size_t capacity = 1 << 16;
    if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        capacity = static_cast<std::size_t>(st.st_size) + 1;  // the extra byte sees the end at once
    }
    base::reserve_large(data, capacity);
    std::size_t used = 0;
    for (;;) {
        if (used == data.capacity()) base::reserve_large(data, data.capacity() * 2);
        ssize_t n = 0;
        data.resize_and_overwrite(data.capacity(), [&](char* p, std::size_t size) {
            n = ::read(STDIN_FILENO, p + used, size - used);
            return used + static_cast<std::size_t>(std::max<ssize_t>(n, 0));
        });
        if (n > 0) {
            used += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    data.resize(used);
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
    // Quiet by default: start-up's info records would mix with the error texts
    // that callers read from standard error. VARNEL_LOG still chooses.
    const char* filter = std::getenv("VARNEL_LOG");
    log::init(filter ? filter : "warn", log::parse_color_mode(std::getenv("VARNEL_LOG_STYLE")));

    // The transforms start-up registers, as far as this id needs them: the one
    // builtin it names, else the plugins of the configuration folder under their
    // dotted ids. Making the other builtins (their patterns and tables) would be
    // start-up time spent for nothing.
    std::shared_ptr<const TransformHandler> transform = build_builtin(id);
    TransformRegistry registry;
    plugins::PluginRegistry plugin_registry;
    if (!transform) {
        plugins::load_plugin_transforms(plugin_registry, registry);
        transform = registry.get(id);
    }
    if (!transform) {
        std::fprintf(stderr, "%s\n", AppError::transform_not_found(id).display().c_str());
        return 1;
    }
    std::string input = read_stdin();
    // Valid input is moved in rather than copied; anything else is repaired as usual.
    auto content = base::utf8::is_valid(input) ? ClipboardContent::plain(std::move(input))
                                                  : ClipboardContent::from_plain_text(input);
    auto result = base::run_guarded([&] { return transform->execute(content); });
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

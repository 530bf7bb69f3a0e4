// Runs one transform over many inputs in one process, for comparing two builds'
// outputs byte for byte: bench_text_differential ID [--html] < cases > results.
// Cases and results are separated by NUL bytes; each result is the outcome as
// compact JSON. --html offers each case as the content's HTML instead of its text.
#include <cstdio>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "transforms/model_json.h"
#include "transforms/registry.h"

using namespace varnel;
using namespace varnel::transforms;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: bench_text_differential ID [--html] < cases\n", stderr);
        return 2;
    }
    bool html = argc > 2 && std::string_view(argv[2]) == "--html";
    TransformRegistry registry;
    registry.register_builtins();
    auto transform = registry.get(argv[1]);
    if (!transform) return 2;
    std::string all;
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) all.append(buffer, n);
    std::string_view rest = all;
    while (true) {
        std::size_t end = rest.find('\0');
        std::string_view one = rest.substr(0, end);
        std::string text = base::utf8::to_valid(one);
        auto content = html ? ClipboardContent::with_html(text, std::nullopt) : ClipboardContent::plain(text);
        auto result = transform->execute(content);
        std::string out = result ? compact(to_json(*result))
                                 : "error: " + result.error().display();
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fputc('\0', stdout);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return 0;
}

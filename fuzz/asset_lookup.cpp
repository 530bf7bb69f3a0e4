// Request paths as the settings window's web view sends them to the page's
// scheme handler. Whatever the path, the answer is an entry of the embedded
// table chosen by the lookup order, never anything else.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "webhost/page_assets.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnel::webhost;
    static const bool quiet = (varnel::fuzz::quiet_log(), true);
    (void)quiet;
    auto path = varnel::fuzz::text_of(data, size);
    auto decoded = percent_decode(path);
    if (decoded.size() > path.size()) fail("decoding made the path longer");

    auto table = embedded_assets();
    auto served = serve_asset(table, path, "default-src 'self'");
    if (!served) fail("the entry document is in the table, yet nothing was served");

    // The answer is the first of the lookup's candidates that the table holds.
    if (decoded.ends_with('/')) decoded.pop_back();
    if (decoded.empty()) decoded = "/index.html";
    if (!decoded.starts_with('/')) decoded.insert(decoded.begin(), '/');
    auto holds = [&](const std::string& key) {
        for (const auto& asset : table) {
            if (asset.key == key) return true;
        }
        return false;
    };
    std::string expected = "/index.html";
    for (const std::string& candidate : {decoded, decoded + ".html", decoded + "/index.html"}) {
        if (holds(candidate)) {
            expected = candidate;
            break;
        }
    }
    if (served->key != expected) fail("the lookup answered with another entry than its order gives");
    if (served->key.ends_with(".html") && served->body.find("Content-Security-Policy") == std::string::npos) {
        fail("a document was served without its policy");
    }
    return 0;
}

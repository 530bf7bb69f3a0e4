// Deep-link URLs from the fuzzer, read as the deep-link handler reads them. A URL
// that parses must parse again from its normalised form, to the same form and
// the same path (what decides whether the settings window opens).
#include <cstdio>
#include <cstdlib>

#include "fuzz_input.h"
#include "shell/url.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    varnel::fuzz::quiet_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto url = varnel::shell::parse_absolute_url(varnel::fuzz::text_of(data, size));
    if (!url) return 0;
    auto again = varnel::shell::parse_absolute_url(url->href);
    if (!again || again->href != url->href || again->path != url->path || again->scheme != url->scheme) {
        std::fprintf(stderr, "the normalised form %s reads %s\n", url->href.c_str(),
                     again ? again->href.c_str() : "as no URL");
        std::abort();
    }
    return 0;
}

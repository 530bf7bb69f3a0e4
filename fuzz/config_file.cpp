// config.json: the start-up read, then the save's text read back. A file the
// program writes must read back to the same settings, or the next start loses them.
#include <cstdio>
#include <cstdlib>

#include "config/config_json.h"
#include "formats/json_reader.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnel;
    auto config = config::parse_app_config(fuzz::text_of(data, size));
    if (!config) {
        (void)formats::json_error_text(config.error());
        return 0;
    }
    std::string saved = config::config_file_text(*config);
    auto again = config::parse_app_config(saved);
    if (!again || !(*again == *config)) {
        std::fprintf(stderr, "the saved configuration does not read back: %s\n",
                     again ? "different settings" : formats::json_error_text(again.error()).c_str());
        std::abort();
    }
    return 0;
}

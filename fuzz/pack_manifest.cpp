// packs.json as the configuration folder may hold it.
#include "fuzz_input.h"
#include "packs/manifest.h"
#include "support/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto config = varnel::packs::read_packs_config(varnel::fuzz::text_of(data, size));
    if (!config) (void)varnel::support::json_error_text(config.error());
    return 0;
}

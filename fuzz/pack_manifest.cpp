// packs.json as the configuration folder may hold it.
#include "formats/json_reader.h"
#include "fuzz_input.h"
#include "packs/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto config = varnel::packs::read_packs_config(varnel::fuzz::text_of(data, size));
    if (!config) (void)varnel::formats::json_error_text(config.error());
    return 0;
}

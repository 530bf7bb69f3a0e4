// The strict JSON reader of the configuration file, manifests and IPC records.
#include "formats/json_reader.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto value = varnel::formats::read_json(varnel::fuzz::text_of(data, size));
    if (!value) (void)varnel::formats::json_error_text(value.error());
    return 0;
}

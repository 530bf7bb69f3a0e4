// The strict JSON reader of the configuration file, manifests and IPC records.
#include "fuzz_input.h"
#include "support/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto value = varnel::support::read_json(varnel::fuzz::text_of(data, size));
    if (!value) (void)varnel::support::json_error_text(value.error());
    return 0;
}

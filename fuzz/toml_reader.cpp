// The TOML reader of plugin manifests and the JSON → TOML round trip's input.
#include "formats/toml_reader.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = varnel::fuzz::text_of(data, size);
    auto value = varnel::formats::read_toml(text);
    if (!value) (void)varnel::formats::toml_error_text(value.error(), text);
    return 0;
}

// The YAML reader behind the YAML → JSON transform.
#include "formats/yaml_reader.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)varnel::formats::yaml::read(varnel::fuzz::text_of(data, size));
    return 0;
}

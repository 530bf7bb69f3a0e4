// The YAML reader behind the YAML → JSON transform.
#include "fuzz_input.h"
#include "support/yaml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)varnel::support::yaml::read(varnel::fuzz::text_of(data, size));
    return 0;
}

// A plugin's manifest, read both ways (plugin.json and plugin.toml) and validated.
#include "fuzz_input.h"
#include "plugins/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = varnel::fuzz::text_of(data, size);
    for (auto read : {varnel::plugins::read_plugin_manifest_json, varnel::plugins::read_plugin_manifest_toml}) {
        auto manifest = read(text);
        if (manifest) (void)manifest->validate();
        else (void)manifest.error().display();
    }
    return 0;
}

// Hotkey texts as the configuration file and the settings page give them. The
// shortcut service reads the canonical form back and looks its key up: that must
// name the same modifiers and the same key as the combo it came from.
#include <cstdio>
#include <cstdlib>

#include "fuzz_input.h"
#include "hotkeys/combo.h"
#include "hotkeys/key_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnel::hotkeys;
    auto combo = parse_hotkey(varnel::fuzz::text_of(data, size));
    if (!combo) return 0;
    (void)combo->to_display_string();
    (void)combo->to_shortcut_string();
    auto back = parse_hotkey(combo->to_canonical_string());
    if (!back || back->modifiers != combo->modifiers || keysym_name(back->key) != keysym_name(combo->key)) {
        std::fprintf(stderr, "the canonical form does not read back to the same shortcut\n");
        std::abort();
    }
    return 0;
}

// Hotkey texts as the configuration file and the settings page give them. The
// shortcut service reads the canonical form back and looks its key up: that must
// name the same modifiers as the combo had, and the same key or none.
#include <cstdio>
#include <cstdlib>

#include "base/utf8.h"
#include "fuzz_input.h"
#include "hotkeys/combo.h"
#include "hotkeys/key_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnel::hotkeys;
    auto text = varnel::fuzz::text_of(data, size);
    // Hotkey texts arrive inside JSON documents, which are UTF-8 by then.
    if (!varnel::base::utf8::is_valid(text)) return -1;
    auto combo = parse_hotkey(text);
    if (!combo) return 0;
    (void)combo->to_display_string();
    (void)combo->to_shortcut_string();
    // Only a combo whose key the service accepts gets that far.
    auto keysym = keysym_name(combo->key);
    if (!keysym) return 0;
    auto back = parse_hotkey(combo->to_canonical_string());
    // The service may refuse a key whose case mapping is not one to one ("ẞ" reads
    // back as "SS"); it must never grab another key than the one the user chose.
    auto back_keysym = back ? keysym_name(back->key) : std::nullopt;
    if (!back || back->modifiers != combo->modifiers || (back_keysym && back_keysym != keysym)) {
        std::fprintf(stderr, "the canonical form does not read back to the same shortcut\n");
        std::abort();
    }
    return 0;
}

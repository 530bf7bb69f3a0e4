/*
 * Words the over-limit message and shortens quoted text.
 */
#include "support/size_caps.h"

#include <fmt/format.h>

namespace varnel::support {

std::string exceeds_text(std::string_view what, std::size_t limit) {
    // 1572864 is not a whole number of MiB, so it prints as bytes.
    if (limit % kMiB == 0) return fmt::format("{} exceeds {} MiB", what, limit / kMiB);
    return fmt::format("{} exceeds {} bytes", what, limit);
}

std::string_view first_chars(std::string_view text, std::size_t max_chars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // For "aéb" and 2 this is reached at "b", keeping three bytes.
        if (chars == max_chars) return text.substr(0, i);
        ++chars;
    }
    return text;
}

}  // namespace varnel::support

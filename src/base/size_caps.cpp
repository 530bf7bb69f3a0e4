#include "base/size_caps.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>

#include "base/large_buffer.h"

namespace varnel::base {

std::string exceeds_text(std::string_view what, std::size_t limit) {
    if (limit % kMiB == 0) return fmt::format("{} exceeds {} MiB", what, limit / kMiB);
    return fmt::format("{} exceeds {} bytes", what, limit);
}

namespace {
thread_local std::size_t t_output_limit = kMaxOutputBytes;
}  // namespace

std::size_t output_limit() { return t_output_limit; }

ScopedOutputLimit::ScopedOutputLimit(std::size_t limit) : previous_(t_output_limit) { t_output_limit = limit; }
ScopedOutputLimit::~ScopedOutputLimit() { t_output_limit = previous_; }

void check_output_size(std::size_t size) {
    if (size > output_limit()) throw OutputTooLarge(output_limit());
}

void OutputText::reserve(std::size_t bytes) {
    bytes = std::min(bytes, limit_);
    if (bytes <= text_.capacity()) return;
    // A string's own reserve may round up to twice its old capacity, past the cap:
    // a fresh string gets exactly what it asks for.
    std::string bigger;
    reserve_large(bigger, bytes);
    bigger.append(text_);
    text_.swap(bigger);
}

void OutputText::grow(std::size_t more) {
    // Doubling as a string does, but to powers of two and never to more than the cap:
    // a last step from just under the cap would hold two texts of nearly its size.
    reserve(std::bit_ceil(std::max(text_.size() + more, 2 * text_.capacity())));
}

std::string_view first_chars(std::string_view text, std::size_t max_chars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars == max_chars) return text.substr(0, i);
        ++chars;
    }
    return text;
}

}  // namespace varnel::base

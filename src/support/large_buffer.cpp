#include "support/large_buffer.h"

#include <sys/mman.h>

#include <cstdint>

namespace varnel::support {

void reserve_large(std::string& text, std::size_t capacity) {
    text.reserve(capacity);
    constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
    if (capacity < 2 * kHugePage) return;
    // Only the whole huge pages inside the buffer; the advice is a hint and may be refused.
    auto start = reinterpret_cast<std::uintptr_t>(text.data());
    std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    std::uintptr_t end = (start + capacity) & ~(kHugePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace varnel::support

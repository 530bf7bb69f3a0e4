#include "base/large_buffer.h"

#include <sys/mman.h>

#include <cstdint>

namespace varnel::base {

void advise_huge_pages(void* data, std::size_t size) {
    constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
    if (size < 2 * kHugePage) return;
    // Only the whole huge pages inside the buffer; the advice is a hint and may be refused.
    auto start = reinterpret_cast<std::uintptr_t>(data);
    std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    std::uintptr_t end = (start + size) & ~(kHugePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void reserve_large(std::string& text, std::size_t capacity) {
    text.reserve(capacity);
    advise_huge_pages(text.data(), capacity);
}

}  // namespace varnel::base

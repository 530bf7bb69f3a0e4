#pragma once
// Buffers of many megabytes (a large clipboard text, its Base64 form): faulting them
// in page by page costs more than the work done on them, so they ask for huge pages.
#include <cstddef>
#include <string>

namespace varnel::base {

// Reserves `capacity` bytes in `text`, backed by huge pages where the system allows.
void reserve_large(std::string& text, std::size_t capacity);

// Asks for huge pages over the whole huge pages inside `size` bytes at `data`, for a
// block of at least 4 MiB; a hint the system may refuse.
void advise_huge_pages(void* data, std::size_t size);

}  // namespace varnel::base

#pragma once
// The HTML parser's allocator (see ParseArena).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/large_buffer.h"

namespace varnel::transforms::builtin {

// The parser's memory comes from here and goes all at once when the arena does:
// size classes with free lists are faster than the general allocator for its many
// small blocks, and no recursive walk over the tree is needed to free it.
// Blocks carry no header (most are 5 to 8 bytes, and a tree holds millions):
// each slab of kSlab bytes, aligned to its size, holds blocks of one class and
// names it in its first bytes, so a freed block's class is read from the slab its
// address falls in. A block too large for a slab gets a run of slabs of its own.
class ParseArena {
public:
    ParseArena() : free_lists_(kClassCount, nullptr), cursors_(kClassCount, nullptr), limits_(kClassCount, nullptr) {}
    ~ParseArena() {
        for (char* chunk : chunks_) std::free(chunk);
    }
    ParseArena(const ParseArena&) = delete;
    ParseArena& operator=(const ParseArena&) = delete;

    // The memory handed out in slabs so far (what the blocks may have touched).
    std::size_t used_bytes() const { return used_; }

    static void* allocate(void* self, size_t size) { return static_cast<ParseArena*>(self)->take(size); }
    static void release(void* self, void* block) {
        if (block) static_cast<ParseArena*>(self)->give(block);
    }

private:
    static constexpr std::size_t kSlab = std::size_t{64} << 10;
    static constexpr std::size_t kSlabHeader = 16;  // the class; keeps blocks 8-byte aligned
    static constexpr std::size_t kSmallClasses = 128;  // 8, 16, ... 1024 bytes
    static constexpr std::size_t kClassCount = kSmallClasses + 48;  // then powers of two from 2048
    // Larger classes take runs of slabs: a slab holds at least three blocks of a class.
    static constexpr std::size_t kMaxInSlab = (kSlab - kSlabHeader) / 3;
    static constexpr std::size_t kFirstChunk = std::size_t{1} << 20;
    static constexpr std::size_t kMaxChunk = std::size_t{32} << 20;

    static std::size_t class_of(std::size_t size) {
        if (size <= 8 * kSmallClasses) return size == 0 ? 0 : (size - 1) / 8;
        std::size_t c = kSmallClasses;
        for (std::size_t bytes = 2048; bytes < size; bytes <<= 1) ++c;
        return c;
    }
    static std::size_t bytes_of(std::size_t c) {
        return c < kSmallClasses ? (c + 1) * 8 : std::size_t{2048} << (c - kSmallClasses);
    }

    void* take(std::size_t size) {
        std::size_t c = class_of(size);
        if (void* block = free_lists_[c]) {
            free_lists_[c] = *static_cast<void**>(block);
            return block;
        }
        std::size_t bytes = bytes_of(c);
        if (bytes > kMaxInSlab) return new_slabs((kSlabHeader + bytes + kSlab - 1) / kSlab, c) + kSlabHeader;
        if (static_cast<std::size_t>(limits_[c] - cursors_[c]) < bytes) {
            char* slab = new_slabs(1, c);
            cursors_[c] = slab + kSlabHeader;
            limits_[c] = slab + kSlab;
        }
        char* block = cursors_[c];
        cursors_[c] += bytes;
        return block;
    }

    void give(void* block) {
        auto* slab = reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(block) & ~(kSlab - 1));
        std::size_t c;
        std::memcpy(&c, slab, sizeof c);
        *static_cast<void**>(block) = free_lists_[c];
        free_lists_[c] = block;
    }

    // `count` adjacent slabs, marked as holding class `c`.
    char* new_slabs(std::size_t count, std::size_t c) {
        std::size_t size = count * kSlab;
        if (static_cast<std::size_t>(chunk_limit_ - chunk_cursor_) < size) grow(size);
        char* slabs = chunk_cursor_;
        chunk_cursor_ += size;
        used_ += size;
        std::memcpy(slabs, &c, sizeof c);
        return slabs;
    }

    // Chunks double up to kMaxChunk, so a large page needs few of them, and the large
    // ones take huge pages: faulting a tree of many megabytes in 4 KiB pages costs a
    // good part of the parse.
    void grow(std::size_t at_least) {
        std::size_t size = std::max(at_least, next_chunk_);
        next_chunk_ = std::min(next_chunk_ * 2, kMaxChunk);
        auto* chunk = static_cast<char*>(std::aligned_alloc(kSlab, size));
        if (!chunk) std::abort();  // out of memory ends the process, as everywhere else
        base::advise_huge_pages(chunk, size);
        chunks_.push_back(chunk);
        chunk_cursor_ = chunk;
        chunk_limit_ = chunk + size;
    }

    std::vector<void*> free_lists_;
    std::vector<char*> cursors_;  // the free part of each class's current slab
    std::vector<char*> limits_;
    std::vector<char*> chunks_;
    char* chunk_cursor_ = nullptr;
    char* chunk_limit_ = nullptr;
    std::size_t next_chunk_ = kFirstChunk;
    std::size_t used_ = 0;
};

}  // namespace varnel::transforms::builtin

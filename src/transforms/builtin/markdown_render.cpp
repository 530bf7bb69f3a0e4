#include "transforms/builtin/markdown_render.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/large_buffer.h"
#include "base/size_caps.h"

namespace varnel::transforms::builtin {
namespace {

constexpr int kOptions = CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES;
constexpr const char* kExtensions[] = {"table", "strikethrough", "tasklist"};

// Work the renderer may spend on its slow paths: a base plus a multiple of the size.
constexpr std::uint64_t kBaseBudget = std::uint64_t{1} << 26;
constexpr std::uint64_t kBudgetPerByte = 128;
// Table cells, padding included, the renderer may make beyond one per input byte.
constexpr std::uint64_t kBaseCells = std::uint64_t{1} << 20;

// Sum over the openers in one paragraph of the distance each one scans for its
// terminator (the paragraph's end when there is none).
std::uint64_t scan_cost(std::string_view paragraph, std::string_view opener, std::string_view terminator) {
    std::uint64_t cost = 0;
    std::size_t pos = paragraph.find(opener);
    std::size_t end = 0;
    while (pos != std::string_view::npos) {
        if (end != std::string_view::npos && end < pos + opener.size()) {
            end = paragraph.find(terminator, pos + opener.size());
        }
        cost += (end == std::string_view::npos ? paragraph.size() : end) - pos;
        pos = paragraph.find(opener, pos + 1);
    }
    return cost;
}

std::uint64_t raw_html_cost(std::string_view paragraph) {
    return scan_cost(paragraph, "<?", "?>") + scan_cost(paragraph, "<![CDATA[", "]]>");
}

// A code fence line: up to three spaces, then three or more backticks or tildes.
struct Fence {
    char mark = 0;
    std::size_t length = 0;
};

std::optional<Fence> fence_of(std::string_view line) {
    std::size_t indent = 0;
    while (indent < line.size() && indent < 3 && line[indent] == ' ') ++indent;
    line.remove_prefix(indent);
    if (line.empty() || (line.front() != '`' && line.front() != '~')) return std::nullopt;
    Fence fence{line.front(), 0};
    while (fence.length < line.size() && line[fence.length] == fence.mark) ++fence.length;
    if (fence.length < 3) return std::nullopt;
    if (fence.mark == '`' && line.find('`', fence.length) != std::string_view::npos) return std::nullopt;
    return fence;
}

bool is_blank(std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// A table's delimiter row: pipes, dashes, colons and blanks, with a dash.
bool is_delimiter_row(std::string_view line) {
    return line.find('-') != std::string_view::npos && line.find_first_not_of("|-: \t\r") == std::string_view::npos;
}

struct RenderCost {
    std::uint64_t inline_html = 0;  // see raw_html_cost
    std::uint64_t table_rows = 0;   // the square of each line's pipe count: a row's cost in the table extension
    // Every row of a table is padded to its header's column count, so a narrow row
    // under a wide header costs a node per header column.
    std::uint64_t table_cells = 0;
};

// One pass over the lines. The inline scans stay within paragraphs, and paragraphs
// never span blank lines or code blocks, so that cost is summed over the text
// between those.
RenderCost render_cost(std::string_view text) {
    RenderCost cost;
    std::optional<Fence> open_fence;
    std::uint64_t previous_pipes = 0;
    std::uint64_t columns = 0;  // of the table the lines are in, if any
    std::size_t paragraph = 0, pos = 0;
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(pos, end - pos);
        auto pipes = static_cast<std::uint64_t>(std::count(line.begin(), line.end(), '|'));
        cost.table_rows += pipes * pipes;
        // Counted generously: any line under a delimiter row, up to a blank line,
        // may be a row of that table.
        if (is_blank(line)) {
            columns = 0;
        } else if (is_delimiter_row(line) && previous_pipes + pipes > 0) {
            columns = std::max(columns, pipes + 1);
            cost.table_cells += columns;
        } else if (columns > 0) {
            cost.table_cells += std::max(columns, pipes + 1);
        }
        previous_pipes = pipes;
        auto fence = fence_of(line);
        if (open_fence) {
            if (fence && fence->mark == open_fence->mark && fence->length >= open_fence->length) open_fence.reset();
            paragraph = end + 1;
        } else if (fence || is_blank(line)) {
            cost.inline_html += raw_html_cost(text.substr(paragraph, pos - paragraph));
            open_fence = fence;
            paragraph = end + 1;
        }
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    if (!open_fence && paragraph < text.size()) cost.inline_html += raw_html_cost(text.substr(paragraph));
    return cost;
}

// One render's memory: cmark allocates a node per element and frees each one
// again; a bump arena released whole at the end halves the cost of a large
// document. Its blocks are mapped fresh from the system, which hands them out
// zeroed, and no byte is handed out twice, so its zeroed allocations need no
// clearing. Large buffers (the growing output) get blocks of their own that
// realloc can grow in place. cmark's allocator hooks take no context, so the arena
// in use is the calling thread's.
class RenderArena {
public:
    RenderArena() { current_ = this; }
    ~RenderArena() {
        current_ = nullptr;
        for (Block block : blocks_) munmap(block.start, block.size);
        for (void* block : large_) std::free(block);
    }
    RenderArena(const RenderArena&) = delete;
    RenderArena& operator=(const RenderArena&) = delete;

    static cmark_mem* allocator() {
        static cmark_mem mem{&arena_calloc, &arena_realloc, &arena_free};
        return &mem;
    }

private:
    // Each allocation is preceded by a 16-byte header (keeping 16-byte alignment)
    // that holds its size, with the top bit set for a large one.
    static constexpr std::size_t kHeader = 16;
    static constexpr std::size_t kLargeFlag = std::size_t{1} << (sizeof(std::size_t) * 8 - 1);
    static constexpr std::size_t kLarge = std::size_t{64} << 10;
    static constexpr std::size_t kFirstBlock = std::size_t{1} << 20;
    static constexpr std::size_t kBlock = std::size_t{4} << 20;
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;

    struct Block {
        void* start;
        std::size_t size;
    };

    static char* checked(void* p) {
        if (!p) std::abort();  // as cmark's own allocator does
        return static_cast<char*>(p);
    }
    static std::size_t header_of(void* payload) {
        std::size_t header;
        std::memcpy(&header, static_cast<char*>(payload) - kHeader, sizeof header);
        return header;
    }
    static void* with_header(char* base, std::size_t header) {
        std::memcpy(base, &header, sizeof header);
        return base + kHeader;
    }

    // Memory for `size` bytes, zeroed when `zero` is set (small ones always are).
    void* allocate(std::size_t size, bool zero) {
        if (size >= kLarge) {
            // calloc skips the clearing for memory fresh from the system.
            char* base = checked(zero ? std::calloc(1, kHeader + size) : std::malloc(kHeader + size));
            large_.push_back(base);
            return with_header(base, size | kLargeFlag);
        }
        std::size_t need = kHeader + ((size + 15) & ~std::size_t{15});
        if (need > left_) {
            Block block = map_block(blocks_.empty() ? kFirstBlock : kBlock);
            blocks_.push_back(block);
            next_ = static_cast<char*>(block.start);
            left_ = block.size;
        }
        char* at = next_;
        next_ += need;
        left_ -= need;
        return with_header(at, size);
    }
    // A fresh block. Past the first, blocks sit on huge-page boundaries and ask for
    // huge pages: a large document then takes one page fault per 2 MiB, not 512.
    static Block map_block(std::size_t size) {
        if (size == kFirstBlock) return Block{checked_map(size), size};
        char* raw = checked_map(size + kHugePage);
        auto address = reinterpret_cast<std::uintptr_t>(raw);
        std::size_t head = ((address + kHugePage - 1) & ~(kHugePage - 1)) - address;
        if (head > 0) munmap(raw, head);
        munmap(raw + head + size, kHugePage - head);
        base::advise_huge_pages(raw + head, size);
        return Block{raw + head, size};
    }
    static char* checked_map(std::size_t size) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) std::abort();
        return static_cast<char*>(p);
    }
    void* grow_large(void* old, std::size_t size) {
        char* base = static_cast<char*>(old) - kHeader;
        auto slot = std::find(large_.rbegin(), large_.rend(), base);
        char* grown = checked(std::realloc(base, kHeader + size));
        *slot = grown;
        return with_header(grown, size | kLargeFlag);
    }

    static void* arena_calloc(std::size_t count, std::size_t size) {
        if (size != 0 && count > SIZE_MAX / size) std::abort();
        return current_->allocate(count * size, true);
    }
    static void* arena_realloc(void* old, std::size_t size) {
        if (!old) return current_->allocate(size, false);
        std::size_t header = header_of(old);
        std::size_t old_size = header & ~kLargeFlag;
        if (size <= old_size) return old;
        if (header & kLargeFlag) return current_->grow_large(old, size);
        void* out = current_->allocate(size, false);
        std::memcpy(out, old, old_size);
        return out;
    }
    static void arena_free(void*) {}

    static thread_local RenderArena* current_;
    std::vector<Block> blocks_;
    std::vector<void*> large_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
};

thread_local RenderArena* RenderArena::current_ = nullptr;

}  // namespace

bool markdown_render_is_bounded(std::string_view markdown) {
    const std::uint64_t budget = kBaseBudget + kBudgetPerByte * markdown.size();
    RenderCost cost = render_cost(markdown);
    // A cell costs a few hundred bytes of nodes and output; real cells take at
    // least a byte of text each.
    const std::uint64_t cell_budget = kBaseCells + markdown.size();
    return cost.table_rows <= budget && cost.inline_html <= budget && cost.table_cells <= cell_budget;
}

std::string render_markdown_html(std::string_view markdown) {
    // Registering the extensions touches the library's global list; once per process.
    static std::once_flag registered;
    std::call_once(registered, cmark_gfm_core_extensions_ensure_registered);

    // The library switches the extensions' special characters on and off in one
    // process-wide table around every parse, so two parses at once corrupt each
    // other's output: renders take turns.
    static std::mutex one_parse_at_a_time;
    std::lock_guard turn(one_parse_at_a_time);

    // Everything below lives in the arena, which frees it all on return.
    RenderArena arena;
    cmark_mem* mem = RenderArena::allocator();
    cmark_parser* parser = cmark_parser_new_with_mem(kOptions, mem);
    for (const char* name : kExtensions) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
            cmark_parser_attach_syntax_extension(parser, extension);
        }
    }
    cmark_parser_feed(parser, markdown.data(), markdown.size());
    cmark_node* document = cmark_parser_finish(parser);
    char* html = cmark_render_html_with_mem(document, kOptions, cmark_parser_get_syntax_extensions(parser), mem);
    std::size_t size = std::strlen(html);
    base::check_output_size(size);
    std::string out;
    base::reserve_large(out, size);
    out.append(html, size);
    return out;
}

}  // namespace varnel::transforms::builtin

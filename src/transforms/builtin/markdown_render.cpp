#include "transforms/builtin/markdown_render.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

namespace varnel::transforms::builtin {
namespace {

constexpr int kOptions = CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES;
constexpr const char* kExtensions[] = {"table", "strikethrough", "tasklist"};

// Work the renderer may spend on its slow paths: a base plus a multiple of the size.
constexpr std::uint64_t kBaseBudget = std::uint64_t{1} << 26;
constexpr std::uint64_t kBudgetPerByte = 128;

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

struct RenderCost {
    std::uint64_t inline_html = 0;  // see raw_html_cost
    std::uint64_t table_rows = 0;   // the square of each line's pipe count: a row's cost in the table extension
};

// One pass over the lines. The inline scans stay within paragraphs, and paragraphs
// never span blank lines or code blocks, so that cost is summed over the text
// between those.
RenderCost render_cost(std::string_view text) {
    RenderCost cost;
    std::optional<Fence> open_fence;
    std::size_t paragraph = 0, pos = 0;
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(pos, end - pos);
        auto pipes = static_cast<std::uint64_t>(std::count(line.begin(), line.end(), '|'));
        cost.table_rows += pipes * pipes;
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

}  // namespace

bool markdown_render_is_bounded(std::string_view markdown) {
    const std::uint64_t budget = kBaseBudget + kBudgetPerByte * markdown.size();
    RenderCost cost = render_cost(markdown);
    return cost.table_rows <= budget && cost.inline_html <= budget;
}

std::string render_markdown_html(std::string_view markdown) {
    // Registering the extensions touches the library's global list; once per process.
    static std::once_flag registered;
    std::call_once(registered, cmark_gfm_core_extensions_ensure_registered);

    std::unique_ptr<cmark_parser, decltype(&cmark_parser_free)> parser(cmark_parser_new(kOptions),
                                                                       &cmark_parser_free);
    for (const char* name : kExtensions) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
            cmark_parser_attach_syntax_extension(parser.get(), extension);
        }
    }
    cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
    std::unique_ptr<cmark_node, decltype(&cmark_node_free)> document(cmark_parser_finish(parser.get()),
                                                                     &cmark_node_free);
    char* html = cmark_render_html(document.get(), kOptions, cmark_parser_get_syntax_extensions(parser.get()));
    std::string out(html);
    cmark_get_default_mem_allocator()->free(html);
    return out;
}

}  // namespace varnel::transforms::builtin

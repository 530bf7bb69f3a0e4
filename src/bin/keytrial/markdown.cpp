/*
 * Renders Markdown to HTML with cmark-gfm: the parser, with its extensions attached, is fed the
 * text and yields a tree, which is rendered and copied into a string.
 */
#include "keytrial/markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <memory>

namespace keytrial {

std::string render_html(std::string_view markdown) {
    // Footnotes are a parser option in this library, not an extension.
    constexpr int kOptions = CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES;
    // Must precede the lookups below: an unregistered extension is not found, and the loop skips
    // it silently.
    cmark_gfm_core_extensions_ensure_registered();

    std::unique_ptr<cmark_parser, decltype(&cmark_parser_free)> parser(cmark_parser_new(kOptions), cmark_parser_free);
    for (const char* name : {"table", "strikethrough", "tasklist"}) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
            cmark_parser_attach_syntax_extension(parser.get(), extension);
        }
    }
    cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
    // The caller owns the finished tree, apart from the parser.
    std::unique_ptr<cmark_node, decltype(&cmark_node_free)> document(cmark_parser_finish(parser.get()),
                                                                     cmark_node_free);
    cmark_mem* mem = cmark_get_default_mem_allocator();
    // The extension list belongs to the parser, which therefore has to live until rendering ends.
    char* html =
        cmark_render_html_with_mem(document.get(), kOptions, cmark_parser_get_syntax_extensions(parser.get()), mem);
    std::string out(html);
    // Freed through the allocator that supplied it, after the copy.
    mem->free(html);
    return out;
}

}  // namespace keytrial

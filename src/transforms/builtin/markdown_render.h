#pragma once
// CommonMark to HTML with the GitHub extensions: tables, strikethrough, task
// lists and footnotes; raw HTML passes through, no smart punctuation.
#include <cstddef>
#include <string>
#include <string_view>

namespace varnel::transforms::builtin {

// The renderer needs up to about 300 bytes of memory per input byte (a text of
// footnote references, or of "*a"); above this size its peak would pass 2 GiB,
// so larger texts are refused.
inline constexpr std::size_t kMaxMarkdownBytes = std::size_t{6} << 20;

std::string render_markdown_html(std::string_view markdown);

// Whether the renderer finishes in time proportional to the text. The library
// version we link spends quadratic time on table rows with thousands of cells and
// on many unterminated "<?" or "<![CDATA[" openers; texts that would cost more
// than a fixed multiple of their size there are refused instead of rendered.
bool markdown_render_is_bounded(std::string_view markdown);

}  // namespace varnel::transforms::builtin

#pragma once
// Bounds what the HTML parser has to build. Its tree builder costs time in
// proportion to the depth of open elements for many tokens, so pages nested
// thousands of levels deep (or tags with thousands of attributes) would take
// minutes. This pre-pass follows a conservative model of the parser's stack of open
// elements and removes start tags (with their end tags) that would open elements
// beyond `max_depth`, and attributes beyond `max_attributes` of a tag. Text is
// never removed. Documents within the limits come back unchanged.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::transforms::builtin {

struct HtmlLimits {
    std::size_t max_depth = 512;
    std::size_t max_attributes = 128;
};

// The bounded HTML, or none when nothing had to be removed.
std::optional<std::string> bound_html_nesting(std::string_view html, const HtmlLimits& limits = {});

// The parser also spends time on every character of text, although all its tree
// construction needs to know of a run of text is whether it holds anything but
// white space. `prepare_html` bounds the nesting and also lifts long runs of plain
// text out of the markup, leaving a short placeholder of non-white-space characters
// in their place; `split_lifted_text` finds them again in the parser's text nodes.
// Runs that hold character references or characters the parser rewrites stay in
// place.
struct PreparedHtml {
    std::string text;                      // what the parser reads
    std::vector<std::string_view> lifted;  // runs of the original text, by placeholder number
};

PreparedHtml prepare_html(std::string_view html, const HtmlLimits& limits = {}, bool lift_text = true);

// A stretch of a parser text node: text as the parser gave it, or a lifted run as it
// stands in the source (its line breaks not yet normalised as the parser would).
struct TextSegment {
    std::string_view text;
    bool lifted = false;
};

// Appends the stretches of `text` to `out`, placeholders replaced by their runs.
void split_lifted_text(std::string_view text, const std::vector<std::string_view>& lifted,
                       std::vector<TextSegment>& out);

}  // namespace varnel::transforms::builtin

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

namespace varnel::transforms::builtin {

struct HtmlLimits {
    std::size_t max_depth = 512;
    std::size_t max_attributes = 128;
};

// The bounded HTML, or none when nothing had to be removed.
std::optional<std::string> bound_html_nesting(std::string_view html, const HtmlLimits& limits = {});

}  // namespace varnel::transforms::builtin

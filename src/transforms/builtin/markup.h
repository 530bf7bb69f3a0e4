#pragma once
// HTML and Markdown conversions: HTML to Markdown, Markdown to HTML, and pasting
// HTML as plain text.
#include <memory>
#include <string>
#include <string_view>

#include "transforms/model.h"

namespace varnel::transforms::builtin {

std::unique_ptr<TransformHandler> make_html_to_markdown(TransformInfo info);
std::unique_ptr<TransformHandler> make_markdown_to_html(TransformInfo info);
std::unique_ptr<TransformHandler> make_paste_as_plain_text(TransformInfo info);

// The clean-up of converted Markdown: trailing white space of every line and the
// white space around the whole text go; inner blank lines stay.
std::string tidy_markdown(std::string_view markdown);

}  // namespace varnel::transforms::builtin

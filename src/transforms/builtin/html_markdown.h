#pragma once
// HTML to GitHub-flavoured Markdown over the HTML5 parser.
#include <string>
#include <string_view>

namespace varnel::transforms::builtin {

// The converter's own output (before the transform trims lines). Never fails: any
// text parses as HTML. `lift_text` only changes the speed (tests compare both).
std::string convert_html_to_markdown(std::string_view html, bool lift_text = true);

}  // namespace varnel::transforms::builtin

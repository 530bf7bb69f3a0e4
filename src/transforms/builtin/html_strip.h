#pragma once
// HTML to plain text by plain text rules: script and style blocks cut, line
// breaks for the common block ends, tags dropped, a few entities decoded, lines
// trimmed. It parses nothing, so it never fails.
#include <string>
#include <string_view>

namespace varnel::transforms::builtin {

std::string strip_html_to_text(std::string_view html);

}  // namespace varnel::transforms::builtin

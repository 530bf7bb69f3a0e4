#pragma once
#include <string>
#include <string_view>

namespace keytrial {

// CommonMark to HTML with exactly the table, footnote, strikethrough and task-list
// extensions, raw HTML passed through as the main program's Markdown transform does.
std::string render_html(std::string_view markdown);

}  // namespace keytrial

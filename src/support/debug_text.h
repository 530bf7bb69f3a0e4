#pragma once
// The quoted debug form of a text, as log lines show paths and event ids:
// double quotes around it, with quotes, backslashes and control characters escaped.
#include <cstddef>
#include <string>
#include <string_view>

namespace varnel::support {

std::string debug_quote(std::string_view text);
// The same for a text cut after at most `max_bytes` (between characters), marked
// with "..." when cut: messages that show a found value stay short.
std::string debug_quote_cut(std::string_view text, std::size_t max_bytes);

}  // namespace varnel::support

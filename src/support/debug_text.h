#pragma once
// The quoted debug form of a text, as log lines show paths and event ids:
// double quotes around it, with quotes, backslashes and control characters escaped.
#include <string>
#include <string_view>

namespace varnel::support {

std::string debug_quote(std::string_view text);

}  // namespace varnel::support

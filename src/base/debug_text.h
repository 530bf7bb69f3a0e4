#pragma once
// The quoted debug form of a text, as log lines show paths and event ids:
// double quotes around it, with quotes, backslashes and control characters escaped.
#include <cstddef>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>

namespace varnel::base {

std::string debug_quote(std::string_view text);
// The same for a text cut after at most `max_bytes` (between characters), marked
// with "..." when cut: messages that show a found value stay short.
std::string debug_quote_cut(std::string_view text, std::size_t max_bytes);

// An optional value: "Some(<form>)", or "None" when absent.
template <typename T, typename Form>
std::string debug_optional(const std::optional<T>& value, Form form) {
    return value ? "Some(" + std::string(form(*value)) + ")" : std::string("None");
}
// Some("text") or None.
inline std::string debug_optional(const std::optional<std::string>& text) {
    return debug_optional(text, [](const std::string& t) { return debug_quote(t); });
}

// ["a", "b"]: each text of the range quoted.
template <std::ranges::input_range Texts>
std::string debug_quoted_list(const Texts& texts) {
    std::string out = "[";
    for (const auto& text : texts) {
        if (out.size() > 1) out += ", ";
        out += debug_quote(text);
    }
    return out + "]";
}

}  // namespace varnel::base

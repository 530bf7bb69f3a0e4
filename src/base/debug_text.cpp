/*
 * Decodes the text one character at a time and writes it back escaped, so that a quote or line
 * break in it cannot end the quoted form or split a log line.
 */
#include "base/debug_text.h"

#include <fmt/format.h>

#include "base/utf8.h"

namespace varnel::base {

std::string debug_quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = utf8::decode_next(text, pos);
        switch (cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case 0: out += "\\0"; break;
            default:
                if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(cp));
                } else {
                    utf8::append(out, cp);
                }
        }
    }
    out.push_back('"');
    return out;
}

std::string debug_quote_cut(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return debug_quote(text);
    // text[cut] is the first byte left out. While it continues a character, the cut moves back:
    // "aé" at 2 bytes becomes "a"...
    std::size_t cut = max_bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return debug_quote(text.substr(0, cut)) + "...";
}

}  // namespace varnel::base

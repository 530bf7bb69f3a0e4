/*
 * Percent-encodes text byte by byte, with `in_set` deciding which bytes `percent_encode` must
 * escape, and separately strips input of the whitespace and controls a URL parser ignores.
 */
#include "base/url_encoding.h"

namespace varnel::base::url {

bool in_set(unsigned char c, EncodeSet set) {
    // Controls and DEL (0x7F) are settled here for every set, so the lists below name printable
    // characters only.
    if (c < 0x20 || c > 0x7E) return true;
    auto any_of = [c](std::string_view chars) { return chars.find(static_cast<char>(c)) != std::string_view::npos; };
    switch (set) {
        case EncodeSet::C0Control: return false;
        case EncodeSet::Fragment: return any_of(" \"<>`");
        // The backtick stays plain here although Fragment encodes it; likewise Path leaves the
        // single quote that SpecialQuery encodes.
        case EncodeSet::Query: return any_of(" \"#<>");
        case EncodeSet::SpecialQuery: return any_of(" \"#<>'");
        case EncodeSet::Path: return any_of(" \"#<>?^`{}");
        case EncodeSet::Userinfo: return any_of(" \"#<>?^`{}/:;=@[\\]|");
    }
    return false;
}

std::string percent_encode(std::string_view text, EncodeSet set) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Unsigned, since a negative `char` would give a negative index into kHex.
        auto c = static_cast<unsigned char>(ch);
        if (in_set(c, set)) {
            out += '%';
            // High nibble first: a space, 0x20, becomes "%20".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string clean_input(std::string_view text) {
    // Without the cast, bytes from 0x80 up would count as negative where `char` is signed and be
    // trimmed.
    auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Inner spaces stay: "a\tb c" becomes "ab c".
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    }
    return out;
}

}  // namespace varnel::base::url

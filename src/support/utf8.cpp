/*
 * Validates, decodes, repairs and encodes UTF-8. Two matchers apply the same rules: one decodes
 * and reports how many bytes to skip after a fault, the other only measures and serves validation.
 * Repair runs validation first and scans only from the first fault on. The two must accept the
 * same sequences, or repaired text could still fail validation.
 */
#include "support/utf8.h"

#include <cstring>

namespace varnel::support::utf8 {
namespace {

// Length of the well-formed sequence at `pos`, or the length of its maximal
// ill-formed subpart negated (always at least 1). Table 3-7 of the Unicode standard.
int scan(std::string_view s, std::size_t pos, char32_t& cp) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    int need;
    // The narrowed range applies to the second byte only: E0 needs A0 or more and F0 needs 90 or
    // more to exclude overlong forms, ED stops at 9F to exclude surrogates, F4 stops at 8F to stay
    // within U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return -1;
    }
    for (int i = 1; i <= need; ++i) {
        if (pos + i >= s.size()) return -i;
        unsigned char b = byte(pos + i);
        // The byte that does not fit is left out of the count, so it is scanned again as a
        // possible start: E2 82 41 gives -2, and 41 is then read as "A".
        if (b < lo || b > hi) return -i;
        lo = 0x80;
        hi = 0xBF;
        // E2 82 AC builds 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    return need + 1;
}

// Length of the well-formed multi-byte sequence at `p`, or 0. The same table as
// `scan`, without decoding: validation of large texts is the hot path.
inline std::size_t sequence_length(const unsigned char* p, std::size_t available) {
    const unsigned char b0 = p[0];
    auto continuation = [&](std::size_t i) { return (p[i] & 0xC0) == 0x80; };
    if (b0 < 0xC2) return 0;
    if (b0 < 0xE0) return available >= 2 && continuation(1) ? 2 : 0;
    if (b0 < 0xF0) {
        // The length test comes first so that p is not read past the end.
        if (available < 3 || !continuation(1) || !continuation(2)) return 0;
        if ((b0 == 0xE0 && p[1] < 0xA0) || (b0 == 0xED && p[1] > 0x9F)) return 0;
        return 3;
    }
    if (b0 < 0xF5) {
        if (available < 4 || !continuation(1) || !continuation(2) || !continuation(3)) return 0;
        if ((b0 == 0xF0 && p[1] < 0x90) || (b0 == 0xF4 && p[1] > 0x8F)) return 0;
        return 4;
    }
    return 0;
}

}  // namespace

bool is_valid(std::string_view text) { return !first_invalid(text).has_value(); }

bool is_ascii(std::string_view text) {
    std::size_t i = 0;
    std::uint64_t high = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        high |= word;
    }
    for (; i < text.size(); ++i) high |= static_cast<unsigned char>(text[i]);
    // The mask tests the top bit of each byte, so byte order does not matter; the tail bytes were
    // gathered in the lowest one.
    return (high & 0x8080808080808080ull) == 0;
}

std::optional<std::size_t> first_invalid(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t pos = 0;
    while (pos < n) {
        if (s[pos] < 0x80) {
            ++pos;
            // ASCII runs eight bytes at a time.
            while (pos + 8 <= n) {
                std::uint64_t word;
                std::memcpy(&word, s + pos, 8);
                // pos stays at the start of this word; the outer loop steps over its leading ASCII
                // bytes one at a time.
                if (word & 0x8080808080808080ull) break;
                pos += 8;
            }
            continue;
        }
        std::size_t length = sequence_length(s + pos, n - pos);
        if (length == 0) return pos;
        pos += length;
    }
    return std::nullopt;
}

// pos must be below text.size(), as the first byte is read unchecked. It advances even on a fault,
// so a loop over the text ends.
char32_t decode_next(std::string_view text, std::size_t& pos) {
    char32_t cp = 0;
    int n = scan(text, pos, cp);
    if (n < 0) {
        pos += static_cast<std::size_t>(-n);
        return kReplacement;
    }
    pos += static_cast<std::size_t>(n);
    return cp;
}

std::string to_valid(std::string_view bytes) {
    auto bad = first_invalid(bytes);
    if (!bad) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    out.append(bytes.substr(0, *bad));
    std::size_t pos = *bad;
    while (pos < bytes.size()) {
        char32_t cp;
        int n = scan(bytes, pos, cp);
        if (n < 0) {
            // One replacement per ill-formed subpart, not per byte.
            append(out, kReplacement);
            pos += static_cast<std::size_t>(-n);
        } else {
            out.append(bytes.substr(pos, static_cast<std::size_t>(n)));
            pos += static_cast<std::size_t>(n);
        }
    }
    return out;
}

// The range of cp is not checked here, so callers must pass a Unicode scalar value to get valid
// UTF-8.
void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string encode(char32_t cp) {
    std::string out;
    append(out, cp);
    return out;
}

// Counts the bytes that are not continuations, which is the number of characters when the text is
// valid.
std::size_t count_code_points(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

}  // namespace varnel::support::utf8

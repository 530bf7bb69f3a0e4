/*
 * Cuts, joins and compares text held as UTF-8 bytes. The cutting functions return views into the
 * caller's bytes, so that text must outlive the result; joining, lowering and replacing build new
 * strings. Trimming and white-space splitting decode one code point at a time, while line and
 * separator splitting search for bytes. The line rules live in LineCursor, and split_lines only
 * collects what it yields.
 */
#include "base/lines.h"

#include "base/unicode.h"
#include "base/utf8.h"

namespace varnel::base::lines {
namespace {

// Byte length of the white-space code point that ends at `end`, or 0.
std::size_t white_space_before(std::string_view text, std::size_t end) {
    std::size_t start = end;
    // Needs `end` above 0, since it steps back before it looks. For U+3000 (E3 80 80) with `end`
    // 3, `start` goes 2, 1, 0 and stops at the lead byte; four bytes is the longest UTF-8 form.
    do {
        --start;
    } while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4);
    std::size_t pos = start;
    char32_t cp = utf8::decode_next(text, pos);
    // If decoding does not stop exactly at `end`, these bytes are not one code point, and trimming
    // stops here.
    if (pos != end) return 0;
    return unicode::is_white_space(cp) ? end - start : 0;
}

}  // namespace

std::string_view trim_start(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        char32_t cp = utf8::decode_next(text, next);
        if (!unicode::is_white_space(cp)) break;
        pos = next;
    }
    return text.substr(pos);
}

std::string_view trim_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        std::size_t n = white_space_before(text, end);
        if (n == 0) break;
        end -= n;
    }
    return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::optional<std::string_view> LineCursor::next() {
    // After a final "\n" `start_` equals the size, so "a\n" yields "a" and no empty line, while
    // "a\n\nb" yields "a", "", "b".
    if (start_ >= text_.size()) return std::nullopt;
    std::size_t nl = text_.find('\n', start_);
    if (nl == std::string_view::npos) {
        std::string_view last = text_.substr(start_);
        start_ = text_.size();
        return last;
    }
    std::size_t end = nl;
    // The check against `start_` keeps an empty line from looking at the byte before it, which
    // belongs to the previous line or lies outside the text.
    if (end > start_ && text_[end - 1] == '\r') --end;
    std::string_view line = text_.substr(start_, end - start_);
    start_ = nl + 1;
    return line;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> out;
    LineCursor cursor(text);
    while (auto line = cursor.next()) out.push_back(*line);
    return out;
}

template <typename T>
static std::string join_impl(const std::vector<T>& parts, std::string_view separator) {
    // Counts one separator too many, which only makes the reservation slightly larger than the
    // result.
    std::size_t total = 0;
    for (const auto& p : parts) total += p.size() + separator.size();
    std::string out;
    out.reserve(total);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out.append(separator);
        out.append(parts[i]);
    }
    return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    return join_impl(parts, separator);
}

std::string join(const std::vector<std::string_view>& parts, std::string_view separator) {
    return join_impl(parts, separator);
}

// Gives one piece more than there are separators: "a,,b" becomes "a", "", "b", and an empty text
// gives one empty piece. An empty separator would match at `start` without moving it, so the loop
// would not end.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
    std::vector<std::string_view> out;
    // `word` is the start of the word being read, or npos between words.
    std::size_t pos = 0, word = std::string_view::npos;
    while (pos < text.size()) {
        std::size_t next = pos;
        char32_t cp = utf8::decode_next(text, next);
        bool space = unicode::is_white_space(cp);
        if (space && word != std::string_view::npos) {
            out.push_back(text.substr(word, pos - word));
            word = std::string_view::npos;
        } else if (!space && word == std::string_view::npos) {
            word = pos;
        }
        pos = next;
    }
    // A word that runs to the end of the text has no white space after it to close it.
    if (word != std::string_view::npos) out.push_back(text.substr(word));
    return out;
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // With equal sizes, the prefix test compares the whole text.
    return a.size() == b.size() && starts_with_ignoring_ascii_case(a, b);
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    // An empty `from` would match at the same place forever.
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(from, start);
        if (at == std::string_view::npos) break;
        out.append(text.substr(start, at - start));
        out.append(to);
        // The search goes on behind the match in the source, so replaced text is not searched
        // again: "aaa" with "aa" to "b" gives "ba".
        start = at + from.size();
    }
    out.append(text.substr(start));
    return out;
}

}  // namespace varnel::base::lines

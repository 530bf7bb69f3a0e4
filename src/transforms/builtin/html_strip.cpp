#include "transforms/builtin/html_strip.h"

#include <cstring>
#include <optional>

#include "base/large_buffer.h"
#include "base/lines.h"

namespace varnel::transforms::builtin {
namespace {

namespace lines = base::lines;

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` at `pos` reads `needle` (lower case) without regard to ASCII case.
bool matches_at(std::string_view text, std::size_t pos, std::string_view needle) {
    if (pos + needle.size() > text.size()) return false;
    for (std::size_t i = 0; i < needle.size(); ++i) {
        if (ascii_lower(text[pos + i]) != needle[i]) return false;
    }
    return true;
}

// `needle` starts with "<", which has no case, so only its positions need a look.
std::size_t find_ascii_ci(std::string_view text, std::string_view needle, std::size_t from = 0) {
    for (std::size_t pos = text.find('<', from); pos != std::string_view::npos; pos = text.find('<', pos + 1)) {
        if (matches_at(text, pos, needle)) return pos;
    }
    return std::string_view::npos;
}

// Every step below only shortens the text, so each works in place on the one
// buffer: what it keeps is written at or before where it reads.

// Repeatedly cuts the first `open` ... `close` block, searching again from the start
// of the working text each time. Only the last few characters before a cut can
// start a new opener (they join what follows the cut), so the text before them is
// final and the whole pass stays linear. text[0, done) is that final text;
// text[rest, size) is still unread.
void cut_blocks(std::string& text, std::string_view open, std::string_view close) {
    std::size_t done = 0, rest = 0;
    auto unread = [&] { return std::string_view(text).substr(rest); };
    auto keep = [&](std::size_t count) {
        if (done != rest) std::memmove(text.data() + done, text.data() + rest, count);
        done += count;
    };
    while (true) {
        std::optional<std::size_t> in_done;
        std::size_t tail = std::min(done, open.size() - 1);
        for (std::size_t k = tail; k >= 1 && !in_done; --k) {
            std::string joined = text.substr(done - k, k);
            joined.append(unread().substr(0, open.size() - k));
            if (matches_at(joined, 0, open)) in_done = done - k;
        }
        if (in_done) {
            std::size_t end = find_ascii_ci(unread(), close);
            if (end == std::string_view::npos) break;
            done = *in_done;
            rest += end + close.size();
            continue;
        }
        std::size_t start = find_ascii_ci(unread(), open);
        if (start == std::string_view::npos) break;
        std::size_t end = find_ascii_ci(unread(), close, start);
        if (end == std::string_view::npos) break;
        keep(start);
        rest += end + close.size();
    }
    keep(text.size() - rest);
    text.resize(done);
}

// The tags that end a line, exactly as written or wholly in upper case.
constexpr std::string_view kLineBreakTags[] = {"</p>", "</div>", "</li>", "</tr>", "<br>", "<br/>", "<br />",
                                               "</P>", "</DIV>", "</LI>", "</TR>", "<BR>", "<BR/>", "<BR />"};

// The length of the line-break tag at `pos` (a "<"), or 0. No two of these tags can
// overlap, and a line feed put in place of one starts none, so replacing them all
// at once gives what replacing one tag after the other would.
std::size_t line_break_tag_at(std::string_view text, std::size_t pos) {
    std::string_view at = text.substr(pos);
    for (std::string_view tag : kLineBreakTags) {
        if (at.starts_with(tag)) return tag.size();
    }
    return 0;
}

// Line-break tags become line feeds, then everything from a "<" to the next ">"
// goes and a lone ">" goes too, in one pass. A line feed from a tag inside another
// tag goes with it, and leaves that tag open.
void break_lines_and_drop_tags(std::string& text) {
    std::size_t out = 0;
    bool in_tag = false;
    const std::size_t size = text.size();
    for (std::size_t pos = 0; pos < size;) {
        // Plain characters up to the next angle bracket, in one move.
        std::size_t stop = pos;
        while (stop < size && text[stop] != '<' && text[stop] != '>') ++stop;
        if (!in_tag) {
            if (out != pos) std::memmove(text.data() + out, text.data() + pos, stop - pos);
            out += stop - pos;
        }
        pos = stop;
        if (pos == size) break;
        if (text[pos] == '>') {
            in_tag = false;
            ++pos;
        } else if (std::size_t tag = line_break_tag_at(text, pos)) {
            if (!in_tag) text[out++] = '\n';
            pos += tag;
        } else {
            in_tag = true;
            ++pos;
        }
    }
    text.resize(out);
}

// Decodes `text[from, to)` to `text[out, ...)` (out <= from) in one left-to-right
// pass, so an entity that a decoding produces stays as text; answers the end of
// what it wrote.
std::size_t decode_entities(std::string& text, std::size_t from, std::size_t to, std::size_t out) {
    static constexpr std::pair<std::string_view, char> entities[] = {
        {"&nbsp;", ' '}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'},
        {"&quot;", '"'}, {"&#39;", '\''}, {"&apos;", '\''}};
    char* data = text.data();
    std::string_view all(data, to);
    std::size_t pos = from;
    while (pos < to) {
        const void* found = std::memchr(data + pos, '&', to - pos);
        std::size_t amp = found ? static_cast<std::size_t>(static_cast<const char*>(found) - data) : to;
        if (out != pos) std::memmove(data + out, data + pos, amp - pos);
        out += amp - pos;
        if (amp == to) break;
        pos = amp + 1;
        char decoded = '&';
        for (const auto& [entity, character] : entities) {
            if (all.substr(amp).starts_with(entity)) {
                decoded = character;
                pos = amp + entity.size();
                break;
            }
        }
        data[out++] = decoded;
    }
    return out;
}

// Entities decoded, then each line trimmed of white space, the empty ones dropped
// and the rest joined with single line feeds. No entity spans a line feed, so each
// line is decoded on its own.
void decode_and_keep_trimmed_lines(std::string& text) {
    const std::size_t size = text.size();
    std::size_t out = 0;
    bool first = true;
    for (std::size_t pos = 0; pos < size;) {
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string::npos ? size : nl;
        // Lines so far take no more room than they had, so this slot is at or
        // before the line's own start.
        std::size_t slot = first ? out : out + 1;
        std::size_t written = decode_entities(text, pos, end, slot);
        std::string_view line = lines::trim(std::string_view(text).substr(slot, written - slot));
        if (!line.empty()) {
            if (!first) text[out++] = '\n';
            std::memmove(text.data() + out, line.data(), line.size());
            out += line.size();
            first = false;
        }
        pos = end + 1;
    }
    text.resize(out);
}

}  // namespace

std::string strip_html_to_text(std::string_view html) {
    std::string text;
    base::reserve_large(text, html.size());
    text.append(html);
    cut_blocks(text, "<script", "</script>");
    cut_blocks(text, "<style", "</style>");
    break_lines_and_drop_tags(text);
    decode_and_keep_trimmed_lines(text);
    return text;
}

}  // namespace varnel::transforms::builtin

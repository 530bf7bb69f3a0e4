#include "transforms/builtin/html_strip.h"

#include <optional>
#include <vector>

#include "support/lines.h"

namespace varnel::transforms::builtin {
namespace {

namespace lines = support::lines;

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

// Repeatedly cuts the first `open` ... `close` block, searching again from the start
// of the working text each time. Only the last few characters before a cut can
// start a new opener (they join what follows the cut), so the text before them is
// final and the whole pass stays linear.
std::string cut_blocks(std::string_view text, std::string_view open, std::string_view close) {
    std::string done;
    std::string_view rest = text;
    while (true) {
        std::optional<std::size_t> in_done;
        std::size_t tail = std::min(done.size(), open.size() - 1);
        for (std::size_t k = tail; k >= 1 && !in_done; --k) {
            std::string joined = done.substr(done.size() - k) + std::string(rest.substr(0, open.size() - k));
            if (matches_at(joined, 0, open)) in_done = done.size() - k;
        }
        if (in_done) {
            std::size_t end = find_ascii_ci(rest, close);
            if (end == std::string_view::npos) break;
            done.resize(*in_done);
            rest = rest.substr(end + close.size());
            continue;
        }
        std::size_t start = find_ascii_ci(rest, open);
        if (start == std::string_view::npos) break;
        std::size_t end = find_ascii_ci(rest, close, start);
        if (end == std::string_view::npos) break;
        done.append(rest.substr(0, start));
        rest = rest.substr(end + close.size());
    }
    done.append(rest);
    return done;
}

std::string to_ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string break_lines(std::string text) {
    for (std::string_view tag : {"</p>", "</div>", "</li>", "</tr>", "<br>", "<br/>", "<br />"}) {
        text = lines::replace_all(text, tag, "\n");
        text = lines::replace_all(text, to_ascii_upper(tag), "\n");
    }
    return text;
}

// Everything from a "<" to the next ">" goes; a lone ">" goes too.
std::string drop_tags(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_tag = false;
    for (char c : text) {
        if (c == '<') {
            in_tag = true;
        } else if (c == '>') {
            in_tag = false;
        } else if (!in_tag) {
            out.push_back(c);
        }
    }
    return out;
}

// One left-to-right pass, so an entity that a decoding produces stays as text.
std::string decode_entities(std::string_view text) {
    static constexpr std::pair<std::string_view, std::string_view> entities[] = {
        {"&nbsp;", " "}, {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"},
        {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}};
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t amp = text.find('&', pos);
        if (amp == std::string_view::npos) break;
        out.append(text.substr(pos, amp - pos));
        pos = amp + 1;
        bool decoded = false;
        for (const auto& [entity, character] : entities) {
            if (text.substr(amp).starts_with(entity)) {
                out.append(character);
                pos = amp + entity.size();
                decoded = true;
                break;
            }
        }
        if (!decoded) out.push_back('&');
    }
    out.append(text.substr(pos));
    return out;
}

std::string non_empty_trimmed_lines(std::string_view text) {
    std::vector<std::string_view> kept;
    for (std::string_view line : lines::split_lines(text)) {
        line = lines::trim(line);
        if (!line.empty()) kept.push_back(line);
    }
    return lines::join(kept, "\n");
}

}  // namespace

std::string strip_html_to_text(std::string_view html) {
    std::string text = cut_blocks(html, "<script", "</script>");
    text = cut_blocks(text, "<style", "</style>");
    text = break_lines(std::move(text));
    text = drop_tags(text);
    text = decode_entities(text);
    return non_empty_trimmed_lines(text);
}

}  // namespace varnel::transforms::builtin

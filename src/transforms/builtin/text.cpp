/*
 * Tidies pasted text, splits long text into numbered parts, and turns list lines into a numbered
 * checklist. Each handler class only fetches the text and wraps the answer; the work is done in
 * clean_text, split_into_thread and bullets_to_actions, which keep no state between calls. The
 * last two return an empty optional when they find nothing to work on, and their handlers report
 * that as a failed result rather than an error. Sizes are counted in bytes, while character tests
 * work on decoded code points.
 */
#include "transforms/builtin/text.h"

#include <vector>

#include "base/lines.h"
#include "base/size_caps.h"
#include "base/unicode.h"
#include "base/utf8.h"

namespace varnel::transforms::builtin {
namespace {

namespace lines = base::lines;
namespace utf8 = base::utf8;

// Bytes of UTF-8 in one part, joining spaces included. The "(1/3) " label is added afterwards and
// is not counted.
constexpr std::size_t kChunkLimit = 270;

// Typographic characters and special spaces and their ASCII forms; line breaks and
// tabs are handled in the loop.
std::string_view typography_replacement(char32_t cp) {
    switch (cp) {
        case U'\u201C':
        case U'\u201D':
        case U'\u201E':
        case U'\u2033':
            return "\"";
        case U'\u2018':
        case U'\u2019':
        case U'\u201A':
        case U'\u2032':
            return "'";
        case U'\u2013': return "-";
        case U'\u2014': return "--";
        case U'\u2026': return "...";
        case U'\u00A0':
        case U'\u202F':
        case U'\u2003':
        case U'\u2002':
        case U'\u2009':
            return " ";
        // An empty view means that the character stays; this works because no replacement is
        // itself empty.
        default: return {};
    }
}

// The replacements of the first step, in one pass: no replacement produces a
// character that another one would change.
std::string normalise_characters(std::string_view text) {
    std::string out;
    // A tab is the one input that grows, from one byte to four; the other replacements are no
    // longer than the UTF-8 bytes they stand for.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char c = text[pos];
        if (c == '\r') {
            out.push_back('\n');
            // A "\r\n" pair is consumed as one break; a lone "\r" is a break of its own, so
            // "\r\r\n" gives two.
            pos += (pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
        } else if (c == '\t') {
            out.append("    ");
            ++pos;
        } else if (static_cast<unsigned char>(c) < 0x80) {
            out.push_back(c);
            ++pos;
        } else {
            // decode_next moves pos past the character, so its start is kept to copy the original
            // bytes when nothing replaces them.
            std::size_t start = pos;
            char32_t cp = utf8::decode_next(text, pos);
            std::string_view replacement = typography_replacement(cp);
            if (replacement.empty()) {
                out.append(text.substr(start, pos - start));
            } else {
                out.append(replacement);
            }
        }
    }
    return out;
}

class CleanText final : public DescribedTransform {
public:
    using DescribedTransform::DescribedTransform;
    Result<TransformResult> execute(const ClipboardContent& content) const override {
        auto text = require_text(content);
        if (!text) return std::unexpected(text.error());
        return TransformResult::ok_text(clean_text(*text));
    }

};

// Empty text and text of nothing but whitespace have no words, and so end as the failed result
// here.
class ThreadSplitter final : public DescribedTransform {
public:
    using DescribedTransform::DescribedTransform;
    Result<TransformResult> execute(const ClipboardContent& content) const override {
        auto text = require_text(content);
        if (!text) return std::unexpected(text.error());
        auto thread = split_into_thread(*text);
        if (!thread) return TransformResult::failed("No content to split");
        return TransformResult::ok_text(std::move(*thread));
    }

};

// A list marker is not required: a plain line also becomes an item, so the failed result means
// that no line had any text left.
class BulletsToActions final : public DescribedTransform {
public:
    using DescribedTransform::DescribedTransform;
    Result<TransformResult> execute(const ClipboardContent& content) const override {
        auto text = require_text(content);
        if (!text) return std::unexpected(text.error());
        auto actions = bullets_to_actions(*text);
        if (!actions) return TransformResult::failed("No bullet points found to convert");
        return TransformResult::ok_text(std::move(*actions));
    }

};

bool is_bullet(char32_t cp) {
    return cp == U'*' || cp == U'-' || cp == U'\u2022' || cp == U'\u25AA' || cp == U'\u25E6';
}

// Drops the leading run of code points that satisfy `pred`.
template <typename Pred>
std::string_view drop_leading(std::string_view text, Pred pred) {
    // Decoding advances a trial position, and pos follows only if the code point matched. The
    // first one that does not match therefore stays in the result whole.
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        if (!pred(utf8::decode_next(text, next))) break;
        pos = next;
    }
    return text.substr(pos);
}

// A line without its list marker: bullets, then digits, then periods, then closing
// parentheses, each stripped once and in this order.
std::string_view item_text(std::string_view line) {
    // In "12.) Call" the digits, the period and the parenthesis go in turn, leaving " Call", which
    // the last trim turns into "Call". Nothing is trimmed between the steps, so a space ends the
    // marker: "- 1. Call" loses only its hyphen and gives "1. Call". A line made up of a marker
    // alone comes out empty.
    std::string_view rest = lines::trim(line);
    rest = drop_leading(rest, is_bullet);
    rest = drop_leading(rest, base::unicode::is_numeric);
    rest = drop_leading(rest, [](char32_t cp) { return cp == U'.'; });
    rest = drop_leading(rest, [](char32_t cp) { return cp == U')'; });
    return lines::trim(rest);
}

}  // namespace

// Characters come first, so that the line pass sees "\n" as the break and plain spaces to trim.
// Trailing space goes, indentation stays, and a run of blank lines shrinks to one: "a
// \r\n\r\n\r\n\tb" becomes "a", one blank line, then "b" behind four spaces.
std::string clean_text(std::string_view text) {
    std::string normalised = normalise_characters(text);
    // These views point into normalised, which must stay alive and unchanged until the join.
    std::vector<std::string_view> kept;
    std::size_t blank_run = 0;
    for (std::string_view line : lines::split_lines(normalised)) {
        line = lines::trim_end(line);
        if (!line.empty()) {
            blank_run = 0;
            kept.push_back(line);
        } else if (++blank_run == 1) {
            kept.push_back(line);
        }
    }
    // Blank lines at either end are left out by narrowing the range [first, last), not by erasing
    // them.
    std::size_t first = 0, last = kept.size();
    while (first < last && kept[first].empty()) ++first;
    while (last > first && kept[last - 1].empty()) --last;
    if (first == last) return {};  // nothing but blank lines: the output is empty either way
    return lines::join(std::vector<std::string_view>(kept.begin() + first, kept.begin() + last), "\n");
}

// Fills each part with as many whole words as fit. With 264 bytes held, a 5-byte word makes 264 +
// 1 + 5 = 270 and still fits, while a 6-byte word starts the next part. A word is never cut, so
// one longer than the limit forms an oversized part alone. Line breaks count as whitespace and
// become single spaces.
std::optional<std::string> split_into_thread(std::string_view text) {
    std::vector<std::string> chunks;
    std::string current;
    for (std::string_view word : lines::split_whitespace(text)) {
        if (current.empty()) {
            current = word;
        } else if (current.size() + 1 + word.size() > kChunkLimit) {
            chunks.push_back(std::move(current));
            current = word;
        } else {
            current.push_back(' ');
            current.append(word);
        }
    }
    if (!current.empty()) chunks.push_back(std::move(current));
    if (chunks.empty()) return std::nullopt;
    // Text that fits in one part gets no label and no separator.
    if (chunks.size() == 1) return std::move(chunks.front());
    std::string out;
    // The labels need the total, which is known only once all the parts are built; hence the
    // second pass.
    const std::string total = std::to_string(chunks.size());
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        if (k) out.append("\n\n---\n\n");
        out.append("(").append(std::to_string(k + 1)).append("/").append(total).append(") ");
        out.append(chunks[k]);
    }
    return out;
}

// Numbers run over the lines kept, not the lines read, so skipped lines leave no gap: "- a", an
// empty line and "7. b" become items 1 and 2.
std::optional<std::string> bullets_to_actions(std::string_view text) {
    constexpr std::string_view kHead = "# Action Items\n\n";
    constexpr std::string_view kTail = "\n\n---\nAssignee: @\nDue: YYYY-MM-DD";
    base::OutputText out(kHead);
    std::size_t number = 1;
    for (std::string_view line : lines::split_lines(text)) {
        std::string_view item = item_text(line);
        if (item.empty()) continue;
        // The break goes before every item but the first, so none is left over ahead of the tail,
        // which brings its own.
        if (number > 1) out.push_back('\n');
        out += std::to_string(number++);
        out += ". [ ] ";
        out += item;
    }
    // number is always one ahead of the items written, so 1 means none; the heading already in out
    // is then dropped with it.
    if (number == 1) return std::nullopt;
    out += kTail;
    return out.take();
}

std::unique_ptr<TransformHandler> make_clean_text(TransformInfo info) {
    return std::make_unique<CleanText>(std::move(info));
}

std::unique_ptr<TransformHandler> make_thread_splitter(TransformInfo info) {
    return std::make_unique<ThreadSplitter>(std::move(info));
}

std::unique_ptr<TransformHandler> make_bullets_to_actions(TransformInfo info) {
    return std::make_unique<BulletsToActions>(std::move(info));
}

}  // namespace varnel::transforms::builtin

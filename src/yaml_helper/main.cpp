// varnel-yaml: the YAML parser, in a process of its own. libfyaml has memory
// faults in its own error paths that a clipboard text can reach, so the programs
// never load it: they start this helper, write the text to its standard input and
// read the parser's events from its standard output (formats/yaml_events.h). The
// helper caps its own address space and processor time, so a bomb or a fault of the
// library ends this process alone, and the reader makes that its refusal.
#include <libfyaml.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "formats/yaml_events.h"
#include "yaml_tokens.h"

#if defined(__SANITIZE_ADDRESS__)
#define VARNEL_HELPER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNEL_HELPER_ASAN 1
#endif
#endif

#ifdef VARNEL_HELPER_ASAN
// The address sanitizer reserves terabytes of address space, so a sanitizer build
// caps the resident memory instead, and reports nothing of the library's own leaks.
extern "C" const char* __asan_default_options() {
    return "hard_rss_limit_mb=2048:allocator_may_return_null=1:detect_leaks=0";
}
#endif

namespace {

using namespace varnel::formats::yaml;
namespace events = varnel::formats::yaml::events;

constexpr std::size_t kMaxDepth = 128;
// Tokens the parser may be handed past its last event before the read is refused
// (each costs it about 400 bytes while it waits to see whether they form a key).
constexpr std::size_t kMaxPendingTokens = 65536;
constexpr std::size_t kFeedChunk = 16384;
// A key without "?" fits on one line in at most 1024 characters.
constexpr std::size_t kMaxImplicitKey = 1024;
#ifdef VARNEL_HELPER_ASAN
// The library grows its input buffer a piece at a time; the sanitizer's allocator
// copies the whole buffer at each growth, where the C library's remaps it, so a few
// megabytes take seconds there, and many times that on a loaded machine.
constexpr rlim_t kMaxSeconds = 300;
#else
constexpr rlim_t kMaxSeconds = 30;
#endif
// The exit status when memory ran out outside the library.
constexpr int kOutOfMemory = 3;

std::string at(std::size_t line, std::size_t column) { return fmt::format("line {}, column {}: ", line, column); }
std::string too_deep() { return fmt::format("nesting deeper than {} levels", kMaxDepth); }

// Where the fed text differs from the caller's: "--- " put before a first line
// (see `document_start_for_long_collection`), whose columns then move right by 4.
struct Shift {
    std::size_t line = 0;  // from 1; 0 for none
    std::size_t columns = 0;
};

// A position from 1 in the caller's text.
struct Where {
    std::size_t line = 0, column = 0;
};

Where unshift(Where w, const Shift& shift) {
    if (w.line == shift.line && w.column > shift.columns) w.column -= shift.columns;
    return w;
}

Where position_of(std::string_view text, std::size_t offset) {
    auto [line, column] = events::position_of(text, offset);
    return {line, column};
}

// The byte offset of a position the parser reports (a line and a column in
// characters, both from 0): its own offsets restart with every piece it is handed.
// Lines end where the parser ends them ("\r\n", "\r", "\n"), and also at the
// breaks only YAML 1.1 knows (NEL, LS, PS), which the parser counts only in a 1.1
// document: so the offset may fall behind the position, never run ahead of it.
// Positions come in order, so the search only moves forward.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {
        if (text_.starts_with("\xEF\xBB\xBF")) offset_ = 3;  // the parser does not count a byte order mark
    }

    std::size_t offset(std::size_t line, std::size_t column) {
        if (line < line_ || (line == line_ && column < column_)) return offset_;
        while (line_ < line) {
            std::size_t next = next_break_lead(offset_);
            while (next < text_.size() && break_length(next) == 0) next = next_break_lead(next + 1);
            if (next == text_.size()) return offset_ = next;
            offset_ = next + break_length(next);
            ++line_;
            column_ = 0;
        }
        while (column_ < column && offset_ < text_.size()) {
            auto c = static_cast<unsigned char>(text_[offset_]);
            if (c < 0x80 && c != '\n' && c != '\r') {  // one byte, one column
                ++offset_;
                ++column_;
                continue;
            }
            if (is_break(offset_)) break;
            ++offset_;
            while (offset_ < text_.size() && (static_cast<unsigned char>(text_[offset_]) & 0xC0) == 0x80) ++offset_;
            ++column_;
        }
        return offset_;
    }

private:
    std::size_t break_length(std::size_t p) const {
        if (text_[p] == '\n') return 1;
        if (text_[p] == '\r') return text_.substr(p, 2) == "\r\n" ? 2 : 1;
        if (text_.substr(p, 2) == "\xC2\x85") return 2;
        auto three = text_.substr(p, 3);
        return three == "\xE2\x80\xA8" || three == "\xE2\x80\xA9" ? 3 : 0;
    }
    // The first byte from `p` on that may start a break, eight bytes at a time:
    // this walks the whole text.
    std::size_t next_break_lead(std::size_t p) const {
        constexpr std::uint64_t kOnes = 0x0101010101010101ull;
        auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & (kOnes * 0x80); };
        for (; p + 8 <= text_.size(); p += 8) {
            std::uint64_t x;
            std::memcpy(&x, text_.data() + p, 8);
            // 0xC2 and 0xE2 are the bytes that read 0xC2 with bit 5 cleared.
            if (has_zero(x ^ (kOnes * '\n')) | has_zero(x ^ (kOnes * '\r')) | has_zero((x & (kOnes * 0xDF)) ^ (kOnes * 0xC2))) {
                break;
            }
        }
        while (p < text_.size() && !may_start_break(text_[p])) ++p;
        return p;
    }
    static bool may_start_break(char c) { return c == '\n' || c == '\r' || c == '\xC2' || c == '\xE2'; }
    // Tested on the first byte before the whole break: this runs once per byte.
    bool is_break(std::size_t p) const {
        return may_start_break(text_[p]) && break_length(p) > 0;
    }

    std::string_view text_;
    std::size_t line_ = 0, column_ = 0, offset_ = 0;
};

// The parser holds every token of a flow collection that starts a line until it
// knows whether a ":" follows it, so a long list at the top of a document would
// cost it gigabytes. A key without "?" is one line of at most 1024 characters: a
// first collection that is not closed within that is no key, and reads the same
// after an explicit document start, where no key can begin. Only comments and
// blank lines may come before it (a directive needs "---" of its own).
std::optional<std::size_t> document_start_for_long_collection(std::string_view text) {
    std::size_t p = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    std::size_t line_start = p;
    while (p < text.size()) {
        char c = text[p];
        if (c == ' ' || c == '\t') {
            ++p;
        } else if (c == '\n' || c == '\r' || c == '#') {
            if (c == '#') p = std::min(text.find_first_of("\r\n", p), text.size());
            if (p < text.size()) ++p;
            line_start = p;
        } else {
            break;
        }
    }
    if (p >= text.size() || (text[p] != '[' && text[p] != '{')) return std::nullopt;
    // Whether the collection closes on its line within the limit; quoted scalars
    // are skipped, and a comment ends the line.
    std::size_t depth = 0;
    for (std::size_t i = p, limit = std::min(text.size(), p + kMaxImplicitKey); i < limit; ++i) {
        char c = text[i];
        if (c == '\n' || c == '\r') return line_start;
        if (c == '#' && (text[i - 1] == ' ' || text[i - 1] == '\t')) return line_start;
        if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (--depth == 0) return std::nullopt;
        } else if (c == '"') {
            for (++i; i < limit && text[i] != '"'; ++i) {
                if (text[i] == '\\') ++i;
            }
        } else if (c == '\'') {
            for (++i; i < limit && !(text[i] == '\'' && (i + 1 >= limit || text[i + 1] != '\'')); ++i) {
                if (text[i] == '\'') ++i;
            }
        }
    }
    return p + kMaxImplicitKey <= text.size() ? std::optional(line_start) : std::nullopt;
}

// What the parser is handed, and where the reading stands.
struct Feed {
    std::string_view text;
    const TokenIndex& tokens;
    const Shift& shift;
    Cursor cursor{text};
    std::size_t given = 0;  // bytes handed to the parser
    // Where its last event ended, as the parser gives it; turned into an offset
    // only when more text is handed over, so the cursor walks each line once.
    std::size_t settled_line = 0, settled_column = 0;
    std::optional<std::string> refusal;

    std::size_t settled() { return cursor.offset(settled_line, settled_column); }

    std::string at_offset(std::size_t offset) const {
        Where w = unshift(position_of(text, offset), shift);
        return at(w.line, w.column);
    }
};

ssize_t feed_parser(void* user, void* buffer, size_t wanted) {
    auto& feed = *static_cast<Feed*>(user);
    // A refusal ends the text for the parser (it spins on a read error).
    if (feed.refusal) return 0;
    std::size_t size = std::min({wanted, feed.text.size() - feed.given, kFeedChunk});
    if (size == 0) return 0;
    std::size_t end = feed.given + size;
    if (auto deep = feed.tokens.too_deep(); deep && *deep < end) {
        feed.refusal = feed.at_offset(*deep) + too_deep();
        return 0;
    }
    std::size_t settled = feed.settled();
    if (feed.tokens.count(settled, end) > kMaxPendingTokens) {
        feed.refusal = feed.at_offset(settled) +
                       fmt::format("more than {} tokens in a row that might still form one mapping key", kMaxPendingTokens);
        return 0;
    }
    std::memcpy(buffer, feed.text.data() + feed.given, size);
    feed.given = end;
    return static_cast<ssize_t>(size);
}

std::string_view token_text(fy_token* token) {
    std::size_t length = 0;
    const char* text = token ? fy_token_get_text(token, &length) : nullptr;
    return text ? std::string_view(text, length) : std::string_view();
}

// The library's messages, worded so that none quotes the text: those that would
// name a character, tag, anchor or escape from it say what kind of thing is wrong.
std::string parser_message(std::string_view message) {
    struct Wording {
        std::string_view starts;
        std::string_view says;
    };
    static constexpr Wording kQuoting[] = {
        {"plain scalar cannot start with", "a plain scalar cannot start with this indicator"},
        {"bad start of block scalar", "invalid block scalar header"},
        {"bad start of flow scalar", "invalid start of a quoted scalar"},
        {"invalid escape", "invalid escape in a double-quoted scalar"},
        {"undefined tag prefix", "undefined tag handle"},
        {"Missing tag directive", "undefined tag handle"},
        {"invalid tag", "invalid tag"},
        {"illegal major version", "unsupported YAML version"},
        {"unsupport version", "unsupported YAML version"},
        {"cannot set anchor", "invalid anchor"},
        {"register anchor", "invalid anchor"},
        {"garbage after", "unexpected text after a directive"},
    };
    if (message.starts_with("Max depth") || message.starts_with("max recursion depth")) return too_deep();
    for (const auto& wording : kQuoting) {
        if (message.starts_with(wording.starts)) return std::string(wording.says);
    }
    std::string text(message);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // Quotes are only ever around a fixed indicator in the remaining messages; anything
    // else quoted may be the clipboard's text.
    std::string unquoted = text;
    for (std::string_view fixed : {"':'", "'-'"}) {
        for (auto at = unquoted.find(fixed); at != std::string::npos; at = unquoted.find(fixed)) unquoted.erase(at, 3);
    }
    if (text.empty() || unquoted.find_first_of("'\"=`") != std::string::npos) return "syntax error";
    return text;
}

std::string parser_error(fy_diag* diag, const Shift& shift) {
    void* iterator = nullptr;
    fy_diag_error* error = nullptr;
    while ((error = fy_diag_errors_iterate(diag, &iterator)) && error->type < FYET_ERROR) {
    }
    if (!error) return "syntax error";
    std::string where;
    if (error->line > 0 && error->column > 0) {
        Where w = unshift({static_cast<std::size_t>(error->line), static_cast<std::size_t>(error->column)}, shift);
        where = at(w.line, w.column);
    }
    return where + parser_message(error->msg ? error->msg : "");
}

// The library prints its diagnostics to standard error unless told otherwise:
// collect them instead, so that no clipboard text reaches the terminal.
fy_diag* quiet_diag() {
    fy_diag_cfg diag_cfg;
    fy_diag_cfg_default(&diag_cfg);
    diag_cfg.fp = nullptr;
    diag_cfg.output_fn = [](fy_diag*, void*, const char*, size_t) {};
    diag_cfg.colorize = false;
    diag_cfg.level = FYET_ERROR;
    fy_diag* diag = fy_diag_create(&diag_cfg);
    if (diag) fy_diag_set_collect_errors(diag, true);
    return diag;
}

// Writes everything or gives up: the reader has gone.
void write_all(const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(1, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(1);
        done += static_cast<std::size_t>(n);
    }
}

// Turns parser events into the wire's, with the positions the reader reports.
class Writer {
public:
    Writer(std::string_view text, const Shift& shift) : text_(text), shift_(shift), boms_(text) {}

    // False once a fault of the text was written.
    bool on(fy_event* event) {
        events::Event out;
        switch (event->type) {
            case FYET_DOCUMENT_START: out.kind = events::Kind::DocumentStart; break;
            case FYET_SCALAR: {
                out.kind = events::Kind::Scalar;
                out.value = token_text(event->scalar.value);
                auto style = fy_token_scalar_style(event->scalar.value);
                out.plain = style == FYSS_PLAIN;
                if (!quoted_bom_check(event, style == FYSS_SINGLE_QUOTED || style == FYSS_DOUBLE_QUOTED)) return false;
                break;
            }
            case FYET_ALIAS: out.kind = events::Kind::Alias; break;
            case FYET_SEQUENCE_START: out.kind = events::Kind::SequenceStart; break;
            case FYET_MAPPING_START: out.kind = events::Kind::MappingStart; break;
            case FYET_SEQUENCE_END: out.kind = events::Kind::SequenceEnd; break;
            case FYET_MAPPING_END: out.kind = events::Kind::MappingEnd; break;
            default: return true;
        }
        if (out.kind == events::Kind::Alias) {
            Where w = where(event);
            // The parser places an alias at its name; it starts at the "*" before.
            if (w.column > 1) --w.column;
            out.line = w.line;
            out.column = w.column;
            out.anchor = token_text(event->alias.anchor);
        } else if (out.kind != events::Kind::SequenceEnd && out.kind != events::Kind::MappingEnd) {
            Where w = where(event);
            out.line = w.line;
            out.column = w.column;
            if (fy_token* anchor = fy_event_get_anchor_token(event)) out.anchor = token_text(anchor);
            out.tag = token_text(fy_event_get_tag_token(event));
        }
        events::write(buffer_, out);
        if (buffer_.size() >= kFlushAt) flush();
        return true;
    }

    // What is left of the text after the last event holds no byte order mark.
    bool finish() { return bom_before(text_.size()); }

    void fault(std::string message) {
        events::Event out;
        out.kind = events::Kind::Fault;
        out.value = message;
        events::write(buffer_, out);
        flush();
    }
    void end() {
        buffer_.push_back(static_cast<char>(events::Kind::End));
        flush();
    }
    void flush() {
        write_all(buffer_);
        buffer_.clear();
    }

private:
    // A pipe's worth, so that the reader decodes while the parser goes on.
    static constexpr std::size_t kFlushAt = 1 << 16;

    // Where a node starts: its anchor or tag when it has them, else its own token.
    Where where(fy_event* event) {
        const fy_mark* first = fy_event_start_mark(event);
        for (fy_token* property : {fy_event_get_anchor_token(event), fy_event_get_tag_token(event)}) {
            const fy_mark* mark = property ? fy_token_start_mark(property) : nullptr;
            if (mark && (!first || mark->input_pos < first->input_pos)) first = mark;
        }
        if (first) {
            last_ = unshift({static_cast<std::size_t>(first->line) + 1, static_cast<std::size_t>(first->column) + 1},
                            shift_);
        }
        return last_;
    }

    // A byte order mark may begin the text, and stand inside a quoted scalar (for
    // JSON's sake); anywhere else it is a fault. The marks are passed in order.
    bool quoted_bom_check(fy_event* event, bool quoted) {
        if (next_bom_ == std::string_view::npos) return true;  // none past the text's start
        const fy_mark* start = fy_event_start_mark(event);
        const fy_mark* end = fy_event_end_mark(event);
        if (!start || !end) return true;
        std::size_t from = boms_.offset(static_cast<std::size_t>(start->line), static_cast<std::size_t>(start->column));
        if (!bom_before(from)) return false;
        std::size_t to = boms_.offset(static_cast<std::size_t>(end->line), static_cast<std::size_t>(end->column));
        if (quoted) bom_from_ = std::max(bom_from_, to);
        return true;
    }

    bool bom_before(std::size_t offset) {
        if (next_bom_ != std::string_view::npos && next_bom_ < bom_from_) {
            next_bom_ = text_.find(kBom, bom_from_);
        }
        std::size_t first = next_bom_;
        if (first != std::string_view::npos && first < offset) {
            Where w = unshift(position_of(text_, first), shift_);
            fault(at(w.line, w.column) + "a byte order mark inside the document");
            return false;
        }
        bom_from_ = std::max(bom_from_, offset);
        return true;
    }

    std::string_view text_;
    const Shift& shift_;
    Cursor boms_;
    static constexpr std::string_view kBom = "\xEF\xBB\xBF";
    std::size_t bom_from_ = 0;  // marks before this offset were checked
    std::size_t next_bom_ = text_.find(kBom, 1);
    std::string buffer_;
    Where last_;
};

std::string read_all_input() {
    std::string text;
    char chunk[1 << 16];
    while (true) {
        ssize_t n = ::read(0, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) _exit(1);
        if (n == 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
}

void set_limits() {
    rlimit cpu{kMaxSeconds, kMaxSeconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
#ifndef VARNEL_HELPER_ASAN
    constexpr rlim_t kMaxAddressSpace = rlim_t{2} << 30;
    rlimit address{kMaxAddressSpace, kMaxAddressSpace};
    setrlimit(RLIMIT_AS, &address);
#endif
}

int run() {
    set_limits();
    std::string input = read_all_input();
    Shift shift;
    if (auto line_start = document_start_for_long_collection(input)) {
        input.insert(*line_start, "--- ");
        shift = {position_of(input, *line_start).line, 4};
    }
    std::string_view text = input;
    TokenIndex tokens(text, kMaxDepth);
    Feed feed{text, tokens, shift};
    Writer writer(text, shift);

    fy_diag* diag = quiet_diag();
    fy_parse_cfg cfg{};
    cfg.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 | FYPCF_JSON_NONE);
    cfg.diag = diag;
    fy_parser* parser = diag ? fy_parser_create(&cfg) : nullptr;
    if (!parser || fy_parser_set_input_callback(parser, &feed, feed_parser) != 0) {
        writer.fault("the YAML parser could not start");
        return 0;
    }
    // The parser is never destroyed: the library's clean-up after some refusals is
    // where its faults lie, and the process ends with the reading.
    while (fy_event* event = fy_parser_parse(parser)) {
        if (const fy_mark* end = fy_event_end_mark(event)) {
            feed.settled_line = static_cast<std::size_t>(end->line);
            feed.settled_column = static_cast<std::size_t>(end->column);
        }
        bool going_on = writer.on(event);
        fy_parser_event_free(parser, event);
        if (!going_on) return 0;
    }
    if (feed.refusal) {
        writer.fault(*feed.refusal);
    } else if (fy_parser_get_stream_error(parser) || fy_diag_got_error(diag)) {
        writer.fault(parser_error(diag, shift));
    } else if (writer.finish()) {
        writer.end();
    }
    return 0;
}

}  // namespace

int main() {
    try {
        _exit(run());
    } catch (const std::bad_alloc&) {
        _exit(kOutOfMemory);
    }
}

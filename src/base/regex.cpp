/*
 * Compiles patterns once with PCRE2 and runs searches and replacements over UTF-8 byte strings,
 * giving results as byte offsets. The compiled pattern is read-only after `compile` and shared
 * through a shared pointer, while what a search writes to lives in a `Scratch` built for each
 * call. Searches funnel into `match_with`, except `replace_into`, which drives the engine itself.
 * The engine's own UTF check is switched off everywhere, so a subject has to be validated before
 * the first match, by the method or by its caller.
 */
#include "base/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "base/utf8.h"

namespace varnel::base {
namespace {

std::string pcre2_message(int code) {
    PCRE2_UCHAR buffer[256];
    int n = pcre2_get_error_message(code, buffer, sizeof buffer);
    // A negative length means no message could be produced, so the bare number stands in for it.
    if (n < 0) return "regex engine error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

// Bounds on backtracking, so that no subject can keep a worker busy for long.
constexpr uint32_t kMatchLimit = 10'000'000;
// Counted in KiB: 64 * 1024 KiB is 64 MiB.
constexpr uint32_t kHeapLimitKib = 64 * 1024;

struct MatchData {
    pcre2_match_data* data;
    explicit MatchData(const pcre2_code* code) : data(pcre2_match_data_create_from_pattern(code, nullptr)) {}
    ~MatchData() { pcre2_match_data_free(data); }
};

// Starts at 32 KiB and may grow to 8 MiB, which gives deeply backtracking JIT code room before a
// match fails with an error.
struct JitStack {
    pcre2_jit_stack* stack = pcre2_jit_stack_create(32 * 1024, 8 * 1024 * 1024, nullptr);
    ~JitStack() { pcre2_jit_stack_free(stack); }
};

}  // namespace

// Owns the compiled pattern. Copies of a `Regex` share one `Code`, and the last of them frees it.
struct Regex::Code {
    pcre2_code* code = nullptr;
    bool jit = false;
    ~Code() { pcre2_code_free(code); }
};

namespace {

// Per call: a match context is not safe to share between threads once a JIT stack is assigned.
struct MatchContext {
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    MatchContext(bool jit) {
        // One stack per thread, reused by later calls. A context that has been given it must
        // therefore be used on the thread that built it.
        thread_local JitStack jit_stack;
        pcre2_set_match_limit(context, kMatchLimit);
        pcre2_set_heap_limit(context, kHeapLimitKib);
        if (jit) pcre2_jit_stack_assign(context, nullptr, jit_stack.stack);
    }
    ~MatchContext() { pcre2_match_context_free(context); }
};

}  // namespace

std::expected<Regex, std::string> Regex::compile(std::string_view pattern, Options options) {
    if (!utf8::is_valid(pattern)) return std::unexpected("pattern is not valid UTF-8");
    uint32_t flags = PCRE2_UTF;
    if (!options.ascii_classes) flags |= PCRE2_UCP;
    if (options.caseless) flags |= PCRE2_CASELESS;
    if (options.multiline) flags |= PCRE2_MULTILINE;
    if (options.dotall) flags |= PCRE2_DOTALL;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags, &error,
                                     &offset, nullptr);
    // The offset counts bytes into the pattern, not characters.
    if (!code) return std::unexpected(pcre2_message(error) + " at offset " + std::to_string(offset));
    auto compiled = std::make_shared<Code>();
    compiled->code = code;
    // A failed JIT compile is no error: the flag stays false, no JIT stack is assigned and the
    // interpreter does the matching.
    compiled->jit = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
    return Regex(std::move(compiled));
}

std::size_t Regex::group_count() const {
    uint32_t n = 0;
    pcre2_pattern_info(code_->code, PCRE2_INFO_CAPTURECOUNT, &n);
    return n;
}

// The working memory of one call. `md` is overwritten by every match, so offsets must be copied
// out or used before the next one.
struct Regex::Scratch {
    MatchContext context;
    MatchData md;
    explicit Scratch(const Code& code) : context(code.jit), md(code.code) {}
};

std::expected<std::optional<Regex::Match>, std::string> Regex::match_at(std::string_view subject, std::size_t start,
                                                                         bool checked) const {
    // `match_with` tells the engine to skip its check, so malformed bytes must be stopped here
    // unless the caller vouches for the subject with `checked`.
    if (!checked && !utf8::is_valid(subject)) return std::unexpected("subject is not valid UTF-8");
    Scratch scratch(*code_);
    return match_with(subject, start, scratch);
}

// Needs a valid UTF-8 subject and a `start` on a character boundary. No match is an empty
// optional, while any other negative code, such as a match limit being hit, becomes an error.
std::expected<std::optional<Regex::Match>, std::string> Regex::match_with(std::string_view subject, std::size_t start,
                                                                           Scratch& scratch) const {
    pcre2_match_context* context = scratch.context.context;
    pcre2_match_data* data = scratch.md.data;
    int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
                         PCRE2_NO_UTF_CHECK, data, context);
    if (rc == PCRE2_ERROR_NOMATCH) return std::optional<Match>{};
    if (rc < 0) return std::unexpected(pcre2_message(rc));
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    uint32_t pairs = pcre2_get_ovector_count(data);
    Match m;
    m.whole = {ov[0], ov[1]};
    // Pair 0 is the whole match. The pair count comes from the pattern, so each group gets an
    // entry even when it took no part: `(a)|(b)` on "b" gives an empty first group and {0, 1} for
    // the second.
    for (uint32_t i = 1; i < pairs; ++i) {
        if (ov[2 * i] == PCRE2_UNSET) {
            m.groups.emplace_back();
        } else {
            m.groups.push_back(Span{ov[2 * i], ov[2 * i + 1]});
        }
    }
    return std::optional<Match>(std::move(m));
}

std::expected<bool, std::string> Regex::is_match(std::string_view subject) const {
    auto m = match_at(subject, 0, false);
    if (!m) return std::unexpected(m.error());
    return m->has_value();
}

std::expected<std::optional<Regex::Match>, std::string> Regex::find(std::string_view subject,
                                                                    std::size_t start) const {
    return match_at(subject, start, false);
}

std::expected<std::vector<Regex::Match>, std::string> Regex::find_all(std::string_view subject) const {
    if (!utf8::is_valid(subject)) return std::unexpected("subject is not valid UTF-8");
    std::vector<Match> out;
    Scratch scratch(*code_);
    std::size_t pos = 0;
    // The end position is included because an empty match can sit there. `a*` on "ba" gives {0,
    // 0}, {1, 2} and {2, 2}; the step after the last one makes `pos` 3 and ends the loop.
    while (pos <= subject.size()) {
        auto m = match_with(subject, pos, scratch);
        if (!m) return std::unexpected(m.error());
        if (!m->has_value()) break;
        Match found = std::move(**m);
        if (found.whole.end == found.whole.start) {
            // An empty match: step over one code point so the scan always advances.
            pos = found.whole.end;
            if (pos < subject.size()) {
                utf8::decode_next(subject, pos);
            } else {
                ++pos;
            }
        } else {
            pos = found.whole.end;
        }
        out.push_back(std::move(found));
    }
    return out;
}

// Reads the offsets straight from the match data, so no `Match` is built per hit. Nothing is
// appended before the first hit, which keeps `out` untouched when the answer is false; an error
// after a hit leaves the pieces appended so far.
std::expected<bool, std::string> Regex::replace_into(std::string_view subject, std::string_view literal,
                                                    std::string& out) const {
    Scratch scratch(*code_);
    const auto* data = reinterpret_cast<PCRE2_SPTR>(subject.data());
    std::size_t pos = 0;
    std::size_t last = 0;
    bool matched = false;
    while (pos <= subject.size()) {
        int rc = pcre2_match(code_->code, data, subject.size(), pos, PCRE2_NO_UTF_CHECK, scratch.md.data,
                             scratch.context.context);
        if (rc == PCRE2_ERROR_NOMATCH) break;
        if (rc < 0) return std::unexpected(pcre2_message(rc));
        matched = true;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(scratch.md.data);
        out.append(subject.substr(last, ov[0] - last));
        out.append(literal);
        // `last` marks what has been copied and `pos` where to search next. They part only after
        // an empty match, so the character stepped over is copied by the next append: `x*` with
        // "-" turns "ab" into "-a-b-".
        last = pos = ov[1];
        if (ov[1] == ov[0]) {
            // An empty match: step over one code point, which stays in the text.
            if (pos < subject.size()) {
                utf8::decode_next(subject, pos);
            } else {
                ++pos;
            }
        }
    }
    if (matched) out.append(subject.substr(last));
    return matched;
}

std::expected<std::string, std::string> Regex::replace_all(std::string_view subject,
                                                           std::string_view replacement) const {
    // This also validates the subject, and an engine error ends the call before any text is built.
    auto matches = find_all(subject);
    if (!matches) return std::unexpected(matches.error());
    std::string out;
    out.reserve(subject.size());
    std::size_t last = 0;
    for (const Match& m : *matches) {
        out.append(subject.substr(last, m.whole.start - last));
        // Expand the replacement: $n, ${n}, $$.
        for (std::size_t i = 0; i < replacement.size(); ++i) {
            char c = replacement[i];
            if (c != '$' || i + 1 >= replacement.size()) {
                out.push_back(c);
                continue;
            }
            char next = replacement[i + 1];
            if (next == '$') {
                out.push_back('$');
                ++i;
                continue;
            }
            std::size_t j = i + 1;
            bool braced = next == '{';
            if (braced) ++j;
            std::size_t digits_start = j;
            while (j < replacement.size() && replacement[j] >= '0' && replacement[j] <= '9') ++j;
            // Without digits, or with a brace left unclosed, the dollar is plain text and the
            // characters after it are handled one by one as usual.
            if (j == digits_start || (braced && (j >= replacement.size() || replacement[j] != '}'))) {
                out.push_back(c);
                continue;
            }
            // The whole run of digits forms the number, so "$10" means group 10; "${1}0" is group
            // 1 followed by a zero.
            std::size_t group = std::stoul(std::string(replacement.substr(digits_start, j - digits_start)));
            if (group == 0) {
                // Group 0 is the whole match. A number past the last group inserts nothing, just
                // like a group that took no part.
                out.append(subject.substr(m.whole.start, m.whole.size()));
            } else if (group <= m.groups.size() && m.groups[group - 1]) {
                out.append(subject.substr(m.groups[group - 1]->start, m.groups[group - 1]->size()));
            }
            // Stops on the last character of the reference, since the loop adds one more: for
            // "$12" at 0, `j` is 3 and `i` becomes 2; for "${12}", both are 4, the closing brace.
            i = braced ? j : j - 1;
        }
        last = m.whole.end;
    }
    out.append(subject.substr(last));
    return out;
}

}  // namespace varnel::base

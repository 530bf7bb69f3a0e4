#pragma once
// The one regular-expression wrapper: PCRE2 with UTF, UCP (Unicode \b, \d, \s, \w unless asked otherwise)
// and JIT. Subjects are checked for valid UTF-8 once per call; engine errors
// (match limits, bad input) come back as errors, never as "no match".
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::base {

class Regex {
public:
    struct Options {
        bool caseless = false;
        bool multiline = false;
        bool dotall = false;
        // \d, \s, \w and \b by their ASCII meaning only. On a subject with no
        // character past U+007F that gives the same matches as the Unicode default,
        // several times faster.
        bool ascii_classes = false;
    };
    struct Span {
        std::size_t start = 0;
        std::size_t end = 0;
        std::size_t size() const { return end - start; }
    };
    struct Match {
        Span whole;
        std::vector<std::optional<Span>> groups;  // groups[0] is group 1
    };

    static std::expected<Regex, std::string> compile(std::string_view pattern, Options options);
    static std::expected<Regex, std::string> compile(std::string_view pattern) { return compile(pattern, Options{}); }

    std::expected<bool, std::string> is_match(std::string_view subject) const;
    std::expected<std::optional<Match>, std::string> find(std::string_view subject, std::size_t start = 0) const;
    // Every non-overlapping match, leftmost first.
    std::expected<std::vector<Match>, std::string> find_all(std::string_view subject) const;
    // Replaces every match; "$1" and "${1}" insert a group (empty when it did not take part), "$$" a dollar.
    std::expected<std::string, std::string> replace_all(std::string_view subject, std::string_view replacement) const;
    // With a match in `subject`: appends the subject to `out` with every match
    // replaced by `literal`, inserted as it stands, and answers true. Without one:
    // answers false and leaves `out` alone, so the caller can go on with the subject.
    // For callers that run several patterns over a text they have already checked:
    // the subject must be valid UTF-8.
    std::expected<bool, std::string> replace_into(std::string_view subject, std::string_view literal,
                                                  std::string& out) const;

    std::size_t group_count() const;

private:
    struct Code;
    struct Scratch;
    explicit Regex(std::shared_ptr<const Code> code) : code_(std::move(code)) {}
    std::expected<std::optional<Match>, std::string> match_at(std::string_view subject, std::size_t start,
                                                              bool checked) const;
    std::expected<std::optional<Match>, std::string> match_with(std::string_view subject, std::size_t start,
                                                                Scratch& scratch) const;
    std::shared_ptr<const Code> code_;
};

}  // namespace varnel::base

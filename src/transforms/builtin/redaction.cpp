#include "transforms/builtin/redaction.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "base/large_buffer.h"
#include "base/regex.h"
#include "base/size_caps.h"
#include "base/utf8.h"

namespace varnel::transforms::builtin {
namespace {

using Rule = detail::RedactionRule;

constexpr std::size_t kPiece = 16 * 1024;

constexpr std::string_view kSsn = R"(\b\d{3}-?\d{2}-?\d{4}\b)";
constexpr std::string_view kPhone = R"(\b(?:\+?1[-.\s]?)?(?:\(?\d{3}\)?[-.\s]?)?\d{3}[-.\s]?\d{4}\b)";
constexpr std::string_view kEmail = R"(\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Z|a-z]{2,}\b)";

// The order matters: each rule works on the output of the previous ones.
constexpr Rule kPhiRules[] = {
    {kSsn, "[SSN REDACTED]"},
    {kPhone, "[PHONE REDACTED]"},
    {kEmail, "[EMAIL REDACTED]"},
    {R"(\b(?:\d{1,2}[-/]\d{1,2}[-/]\d{2,4}|\d{4}[-/]\d{1,2}[-/]\d{1,2})\b)", "[DATE REDACTED]"},
    {R"(\b(?:MRN|MR#?|Medical Record)[\s:]*\d{5,12}\b)", "[MRN REDACTED]"},
};

constexpr Rule kPiiRules[] = {
    {kSsn, "[SSN REDACTED]"},
    {R"(\b(?:4[0-9]{12}(?:[0-9]{3})?|5[1-5][0-9]{14}|3[47][0-9]{13}|6(?:011|5[0-9]{2})[0-9]{12}|(?:\d{4}[-\s]?){3}\d{4})\b)",
     "[CREDIT CARD REDACTED]"},
    {R"(\b(?:account|acct)[\s#:]*\d{8,17}\b)", "[ACCOUNT REDACTED]"},
    {R"(\b(?:routing|ABA)[\s#:]*\d{9}\b)", "[ROUTING REDACTED]"},
    {kEmail, "[EMAIL REDACTED]"},
    {kPhone, "[PHONE REDACTED]"},
    {R"(\b(?:DL|Driver'?s?\s*License)[\s#:]*[A-Z0-9]{5,15}\b)", "[DL REDACTED]"},
};

// No match of any pattern in either list can hold one of these characters: each is
// outside every class and literal of the patterns, and none is a word character, so
// \b reads the same on both sides of it. Text cut just after one of them can go
// through the rules piece by piece and come out as the whole text would.
constexpr std::string_view kOutsideEveryPattern = "!\"$&*,;<=>?[\\]^`{}~";

constexpr auto kCutAfter = [] {
    std::array<bool, 256> table{};
    for (char c : kOutsideEveryPattern) table[static_cast<unsigned char>(c)] = true;
    return table;
}();

// Where the piece that starts at `from` ends: just after the first cut character
// at least `min_piece` bytes on, or at the end of the text.
std::size_t piece_end(std::string_view text, std::size_t from, std::size_t min_piece) {
    for (std::size_t i = std::min(text.size(), from + std::max<std::size_t>(min_piece, 1) - 1); i < text.size(); ++i) {
        if (kCutAfter[static_cast<unsigned char>(text[i])]) return i + 1;
    }
    return text.size();
}

class Redactor : public DescribedTransform {
public:
    Redactor(TransformInfo info, std::span<const Rule> rules) : DescribedTransform(std::move(info)), rules_(rules) {}

    Result<TransformResult> execute(const ClipboardContent& content) const override {
        auto text = require_text(content);
        if (!text) return std::unexpected(text.error());
        auto redacted = detail::redact(*text, rules_, kPiece);
        if (!redacted) return std::unexpected(redacted.error());
        return TransformResult::ok_text(std::move(*redacted));
    }

private:
    std::span<const Rule> rules_;
};

class PhiRedactor final : public Redactor {
public:
    explicit PhiRedactor(TransformInfo info) : Redactor(std::move(info), kPhiRules) {}
};

class PiiRedactor final : public Redactor {
public:
    explicit PiiRedactor(TransformInfo info) : Redactor(std::move(info), kPiiRules) {}
};

}  // namespace

namespace detail {

std::span<const RedactionRule> phi_rules() { return kPhiRules; }
std::span<const RedactionRule> pii_rules() { return kPiiRules; }

// Any engine failure fails the run: a partly redacted text must never pass for a redacted one.
Result<std::string> redact(std::string_view text, std::span<const RedactionRule> rules, std::size_t min_piece) {
    auto failed = [](const std::string& why) { return std::unexpected(AppError::transform("Redaction failed: " + why)); };
    if (!base::utf8::is_valid(text)) return failed("subject is not valid UTF-8");
    // The rules by Unicode classes, and by ASCII ones for pieces of ASCII text, where
    // both match alike; each set compiled when a piece first needs it.
    std::optional<std::vector<base::Regex>> sets[2];
    auto compiled_for = [&](bool ascii_classes) -> Result<const std::vector<base::Regex>*> {
        auto& set = sets[ascii_classes ? 1 : 0];
        if (!set) {
            std::vector<base::Regex> compiled;
            for (const Rule& rule : rules) {
                auto regex = base::Regex::compile(rule.pattern, {.ascii_classes = ascii_classes});
                if (!regex) return failed(regex.error());
                compiled.push_back(std::move(*regex));
            }
            set = std::move(compiled);
        }
        return &*set;
    };
    // Markers are mostly longer than what they replace: some room to grow.
    auto room = [](std::size_t size) { return size + size / 16 + 64; };
    base::OutputText out;
    out.reserve(room(text.size()));
    // Each piece goes through every rule while it is still in the cache. The
    // markers are ASCII, so what the rules pass on stays valid UTF-8, and ASCII
    // where the piece was.
    std::string scratch[2];
    for (std::size_t from = 0; from < text.size();) {
        std::size_t end = piece_end(text, from, min_piece);
        std::string_view current = text.substr(from, end - from);
        // A text with few cut characters makes long pieces: room for them at once.
        for (auto& between : scratch) {
            if (between.capacity() < room(current.size())) base::reserve_large(between, room(current.size()));
        }
        auto set = compiled_for(base::utf8::is_ascii(current));
        if (!set) return std::unexpected(set.error());
        const auto& compiled = **set;
        std::size_t next = 0;
        for (std::size_t i = 0; i < rules.size(); ++i) {
            std::string& into = scratch[next];
            into.clear();
            auto replaced = compiled[i].replace_into(current, rules[i].marker, into);
            if (!replaced) return failed(replaced.error());
            if (*replaced) {
                current = into;
                next ^= 1;
            }
        }
        out.append(current);
        from = end;
    }
    return out.take();
}

}  // namespace detail

std::unique_ptr<TransformHandler> make_phi_redactor(TransformInfo info) {
    return std::make_unique<PhiRedactor>(std::move(info));
}

std::unique_ptr<TransformHandler> make_pii_redactor(TransformInfo info) {
    return std::make_unique<PiiRedactor>(std::move(info));
}

}  // namespace varnel::transforms::builtin

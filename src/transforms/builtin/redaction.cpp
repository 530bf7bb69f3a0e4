#include "transforms/builtin/redaction.h"

#include <span>
#include <string_view>

#include "support/regex.h"

namespace varnel::transforms::builtin {
namespace {

struct Rule {
    std::string_view pattern;
    std::string_view marker;  // holds no "$", so the replacement is literal
};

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

// Any engine failure fails the run: a partly redacted text must never pass for a redacted one.
Result<std::string> redact(std::string_view text, std::span<const Rule> rules) {
    std::string current(text);
    for (const Rule& rule : rules) {
        auto regex = support::Regex::compile(rule.pattern);
        if (!regex) return std::unexpected(AppError::transform("Redaction failed: " + regex.error()));
        auto replaced = regex->replace_all(current, rule.marker);
        if (!replaced) return std::unexpected(AppError::transform("Redaction failed: " + replaced.error()));
        current = std::move(*replaced);
    }
    return current;
}

class Redactor : public DescribedTransform {
public:
    Redactor(TransformInfo info, std::span<const Rule> rules) : DescribedTransform(std::move(info)), rules_(rules) {}

    Result<TransformResult> execute(const ClipboardContent& content) const override {
        auto text = require_text(content);
        if (!text) return std::unexpected(text.error());
        auto redacted = redact(*text, rules_);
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

std::unique_ptr<TransformHandler> make_phi_redactor(TransformInfo info) {
    return std::make_unique<PhiRedactor>(std::move(info));
}

std::unique_ptr<TransformHandler> make_pii_redactor(TransformInfo info) {
    return std::make_unique<PiiRedactor>(std::move(info));
}

}  // namespace varnel::transforms::builtin

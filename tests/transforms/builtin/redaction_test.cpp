#include <gtest/gtest.h>

#include <random>

#include "base/regex.h"
#include "run_builtin.h"
#include "transforms/builtin/redaction.h"

using namespace varnel::transforms;
using varnel::testing::run_builtin;
using varnel::testing::text;
using varnel::testing::transform_of;

namespace {

struct Case {
    const char* in;
    const char* phi;
    const char* pii;
};

}  // namespace

TEST(Redaction, AppliesEachListInItsOrder) {
    const Case cases[] = {
        {"", "", ""},
        {"Nothing here, \xC3\xA9t\xC3\xA9.\r\n", "Nothing here, \xC3\xA9t\xC3\xA9.\r\n", "Nothing here, \xC3\xA9t\xC3\xA9.\r\n"},
        // Nine digits are an SSN with or without hyphens; ten are a phone number.
        {"123-45-6789 and 123456789 and 1234567890", "[SSN REDACTED] and [SSN REDACTED] and [PHONE REDACTED]",
         "[SSN REDACTED] and [SSN REDACTED] and [PHONE REDACTED]"},
        {"\xD9\xA1\xD9\xA2\xD9\xA3-\xD9\xA4\xD9\xA5-\xD9\xA6\xD9\xA7\xD9\xA8\xD9\xA9 x", "[SSN REDACTED] x",
         "[SSN REDACTED] x"},
        // The SSN pattern takes the digits after a separate keyword; glued to "ABA" they stay a routing number.
        {"routing 123456789 / ABA123456789", "routing [SSN REDACTED] / ABA123456789",
         "routing [SSN REDACTED] / [ROUTING REDACTED]"},
        // Keywords are case-sensitive.
        {"account 12345678 / Account 12345678 / acct#123456789012",
         "account [PHONE REDACTED] / Account [PHONE REDACTED] / acct#123456789012",
         "[ACCOUNT REDACTED] / Account [PHONE REDACTED] / [ACCOUNT REDACTED]"},
        {"MRN 12345 / MRN 123456 / MRN 1234567 / MR# 123456 / Medical Record: 12345",
         "[MRN REDACTED] / [MRN REDACTED] / MRN [PHONE REDACTED] / [MRN REDACTED] / [MRN REDACTED]",
         "MRN 12345 / MRN 123456 / MRN [PHONE REDACTED] / MR# 123456 / Medical Record: 12345"},
        // No word boundary before "(" or "+": the match starts at the first digit.
        {"call (555) 123-4567 or +1 555.123.4567", "call ([PHONE REDACTED] or +[PHONE REDACTED]",
         "call ([PHONE REDACTED] or +[PHONE REDACTED]"},
        {"card 4111 1111 1111 1111 / 4111111111111111 / 5500-0000-0000-0004",
         "card 4111 [PHONE REDACTED] 1111 / 4111111111111111 / 5500-0000-0000-0004",
         "card [CREDIT CARD REDACTED] / [CREDIT CARD REDACTED] / [CREDIT CARD REDACTED]"},
        // A one-letter ending is no address; the bar is one of the ending's characters.
        {"mail john.doe@example.com a@b.c x@y.c|d", "mail [EMAIL REDACTED] a@b.c [EMAIL REDACTED]",
         "mail [EMAIL REDACTED] a@b.c [EMAIL REDACTED]"},
        {"dates 01/15/2024 1-5-24 2024-01-15 2024/1/5",
         "dates [DATE REDACTED] [DATE REDACTED] [DATE REDACTED] [DATE REDACTED]",
         "dates 01/15/2024 1-5-24 2024-01-15 2024/1/5"},
        {"DL A1234567 / Driver's License: X12345 / dl A12345 / DriversLicense ABCDE",
         "DL A1234567 / Driver's License: X12345 / dl A12345 / DriversLicense ABCDE",
         "[DL REDACTED] / [DL REDACTED] / dl A12345 / [DL REDACTED]"},
        // Phone before e-mail in one list, after it in the other.
        {"555-123-4567@mail.example.org", "[PHONE REDACTED]@mail.example.org", "[EMAIL REDACTED]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run_builtin("phi_redactor", c.in), text(c.phi)) << c.in;
        EXPECT_EQ(run_builtin("pii_redactor", c.in), text(c.pii)) << c.in;
    }
}

TEST(Redaction, FailsInsteadOfAnsweringUnredactedText) {
    for (const char* id : {"phi_redactor", "pii_redactor"}) {
        auto missing = transform_of(id).execute(ClipboardContent::with_image({1}));
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error().display(), "Transform error: No text content");
        // Text that skipped the repair at the boundary makes the engine refuse it.
        ClipboardContent broken = ClipboardContent::plain("SSN 123-45-6789 \xFF");
        auto refused = transform_of(id).execute(broken);
        ASSERT_FALSE(refused) << id;
        EXPECT_EQ(refused.error().kind(), varnel::AppError::Kind::Transform);
        EXPECT_TRUE(refused.error().text().starts_with("Redaction failed: ")) << refused.error().text();
    }
}

// The text goes through the rules in pieces, cut after characters no pattern can
// hold, and ASCII pieces are matched by ASCII classes: on texts dense with near
// matches, cut characters and non-ASCII word, digit and space characters, any piece
// size gives what the rules give applied one after another to the whole text.
TEST(Redaction, PiecesGiveWhatTheWholeTextGives) {
    namespace detail = varnel::transforms::builtin::detail;
    const std::string tokens[] = {
        "123", "45", "6789", "4111", "5500", "1", "12", "2024", "-", "/", ".", " ", "  ", "\n", "\t", "(", ")", "+",
        ":", "#", "'", "@", "_", "%", "|", "a", "Zq", "example", "org", "MRN", "MR", "Medical Record", "account",
        "acct", "routing", "ABA", "DL", "Driver's", "Drivers", "License", "A1234567", "XY", ",", ";", "!", "\"", "[",
        "]", "$", "&", "*", "<", "=", ">", "?", "\\", "^", "`", "{", "}", "~", "[SSN REDACTED]",
        "\xC3\xA9",          // é, a word character
        "\xD9\xA3",          // ٣, a digit
        "\xC2\xA0",          // no-break space
        "\xE2\x80\xA8",      // line separator
    };
    std::mt19937 random(21);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(tokens) - 1);
    auto text_of = [&](std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) text += tokens[pick(random)];
        return text;
    };
    std::vector<std::string> texts = {"", ",", "123-45-6789,", "(555) 123-4567;x\xC3\xA9"};
    for (int i = 0; i < 300; ++i) texts.push_back(text_of(random() % 40));
    for (int i = 0; i < 4; ++i) texts.push_back(text_of(3000));

    for (auto rules : {detail::phi_rules(), detail::pii_rules()}) {
        for (const auto& text : texts) {
            std::string whole = text;
            for (const auto& rule : rules) whole = *varnel::base::Regex::compile(rule.pattern)->replace_all(whole, rule.marker);
            for (std::size_t piece : {1, 7, 200, 1 << 20}) {
                auto redacted = detail::redact(text, rules, piece);
                ASSERT_TRUE(redacted) << redacted.error().display();
                ASSERT_EQ(*redacted, whole) << "piece " << piece << ": " << text;
            }
        }
    }
}

/*
 * Rewrites the numbers of a text in US notation, line by line, so a number never spans a line
 * break. Each line is scanned by code point: what starts no number is copied as it stands, and a
 * number token takes two steps. First canonical_of judges the token's notation and reduces it to
 * digits with a period as decimal mark; then normalize_number_token groups the whole part with
 * commas.
 */
#include "transforms/builtin/numbers.h"

#include <vector>

#include "base/lines.h"
#include "base/unicode.h"
#include "base/utf8.h"

namespace varnel::transforms::builtin {
namespace {

namespace utf8 = base::utf8;

// ASCII is settled without the Unicode lookup. Numerals of other scripts count too, and keep their
// own characters in the output.
bool is_numeric(char32_t cp) {
    if (cp < 0x80) return cp >= '0' && cp <= '9';
    return base::unicode::is_numeric(cp);
}

// Whether a numeric character starts at `pos`.
bool numeric_at(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return false;
    // Only this function's copy of pos moves, so a caller can look ahead without losing its place.
    return is_numeric(utf8::decode_next(text, pos));
}

// End of the token that starts at `pos`: numeric characters, commas and periods.
std::size_t token_end(std::string_view line, std::size_t pos) {
    while (pos < line.size()) {
        std::size_t next = pos;
        char32_t cp = utf8::decode_next(line, next);
        if (cp != ',' && cp != '.' && !is_numeric(cp)) break;
        pos = next;
    }
    return pos;
}

// European and DecimalComma are converted alike; only Us takes another path in canonical_of.
enum class Notation { Us, European, DecimalComma };

// With both marks present, the one that comes first is the grouping mark: "1.234,56" is European,
// "1,234.56" is Us. A period without a comma is a decimal point.
Notation classify(std::string_view token) {
    std::size_t comma = token.find(',');
    std::size_t period = token.find('.');
    if (period != std::string_view::npos) {
        return comma != std::string_view::npos && period < comma ? Notation::European : Notation::Us;
    }
    if (comma == std::string_view::npos) return Notation::Us;
    std::size_t last_comma = token.rfind(',');
    // More than two bytes after the last comma mean grouping, so "1,234" is Us, while "3,14" with
    // two goes on to the next test.
    if (token.size() - last_comma - 1 > 2) return Notation::Us;
    return comma == last_comma ? Notation::DecimalComma : Notation::Us;
}

// Drops the grouping marks and makes the decimal mark a period: "1.234,56" becomes "1234.56". A
// leading minus is kept.
std::string canonical_of(std::string_view token) {
    Notation notation = classify(token);
    std::string out;
    out.reserve(token.size());
    for (char c : token) {
        if (notation == Notation::Us) {
            if (c != ',') out.push_back(c);
        } else if (c == ',') {
            out.push_back('.');
        } else if (c != '.') {
            out.push_back(c);
        }
    }
    return out;
}

// Groups of three characters from the right, separated by commas.
void append_grouped(std::string& out, std::string_view digits) {
    // Counts code points, not bytes, because a numeral outside ASCII takes several bytes.
    std::size_t remaining = utf8::count_code_points(digits);
    for (auto item : utf8::CodePoints(digits)) {
        out.append(digits.substr(item.offset, item.length));
        --remaining;
        // For "1234567" six digits remain after the 1 and three after the 4, giving "1,234,567";
        // the test for zero prevents a trailing comma.
        if (remaining > 0 && remaining % 3 == 0) out.push_back(',');
    }
}

class NormalizeNumbers final : public DescribedTransform {
public:
    using DescribedTransform::DescribedTransform;

    Result<TransformResult> execute(const ClipboardContent& content) const override {
        auto text = require_text(content);
        if (!text) return std::unexpected(text.error());
        std::vector<std::string> lines;
        for (std::string_view line : base::lines::split_lines(*text)) lines.push_back(normalize_numbers_in_line(line));
        return TransformResult::ok_text(base::lines::join(lines, "\n"));
    }

};

}  // namespace

std::string normalize_numbers_in_line(std::string_view line) {
    std::string out;
    out.reserve(line.size() + line.size() / 4);
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::size_t start = pos;
        char32_t cp = utf8::decode_next(line, pos);
        // A minus belongs to a number only if a numeral follows directly, so a lone dash is copied
        // as text.
        bool starts_token = is_numeric(cp) || (cp == '-' && numeric_at(line, pos));
        if (!starts_token) {
            out.append(line.substr(start, pos - start));
            continue;
        }
        pos = token_end(line, pos);
        out.append(normalize_number_token(canonical_of(line.substr(start, pos - start))));
    }
    return out;
}

std::string normalize_number_token(std::string_view canonical) {
    bool negative = canonical.starts_with('-');
    std::string kept;
    kept.reserve(canonical.size());
    for (auto item : utf8::CodePoints(canonical)) {
        if (item.cp == '.' || is_numeric(item.cp)) kept.append(canonical.substr(item.offset, item.length));
    }
    std::string_view rest = kept;
    std::size_t first_period = rest.find('.');
    std::string out;
    out.reserve(kept.size() + kept.size() / 3 + 1);
    if (negative) out.push_back('-');
    // Without a period first_period is npos and the whole string is grouped; for ".5" this part is
    // empty and adds nothing.
    append_grouped(out, rest.substr(0, first_period));
    if (first_period != std::string_view::npos) {
        // Only the piece after the first period is kept; later pieces are dropped.
        std::string_view fraction = rest.substr(first_period + 1);
        out.push_back('.');
        out.append(fraction.substr(0, fraction.find('.')));
    }
    return out;
}

std::unique_ptr<TransformHandler> make_normalize_numbers(TransformInfo info) {
    return std::make_unique<NormalizeNumbers>(std::move(info));
}

}  // namespace varnel::transforms::builtin

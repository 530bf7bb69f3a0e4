/*
 * Answers character questions from ICU's property data and maps case along two paths. ASCII text
 * is changed byte by byte in a copy; other text goes to UTF-16, through ICU's mapping and back to
 * UTF-8.
 */
#include "base/unicode.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "base/utf8.h"

namespace varnel::base::unicode {

bool is_white_space(char32_t cp) { return u_isUWhiteSpace(static_cast<UChar32>(cp)); }

bool is_numeric(char32_t cp) {
    switch (u_charType(static_cast<UChar32>(cp))) {
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER:
            return true;
        default:
            return false;
    }
}

bool is_alphabetic(char32_t cp) { return u_isUAlphabetic(static_cast<UChar32>(cp)); }

std::string to_lower(std::string_view text) {
    if (utf8::is_ascii(text)) {
        std::string out(text);
        for (char& c : out) {
            // Shifts by the distance between the alphabets: 'Q' is 0x51, less 0x41 plus 0x61 gives
            // 0x71, 'q'.
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    // ICU takes a 32-bit length, so the text must stay under 2 GiB.
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Mapped as a whole string because context counts: a capital sigma ending a word becomes "ς",
    // elsewhere "σ".
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::string to_upper(std::string_view text) {
    if (utf8::is_ascii(text)) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return out;
    }
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toUpper(icu::Locale::getRoot());
    std::string out;
    // Appends to its argument, so `out` has to start empty.
    u.toUTF8String(out);
    return out;
}

}  // namespace varnel::base::unicode

#include "base/utf8.h"

#include <immintrin.h>

#include <cstring>

namespace varnel::base::utf8 {
namespace {

// Length of the well-formed sequence at `pos`, or the length of its maximal
// ill-formed subpart negated (always at least 1). Table 3-7 of the Unicode standard.
int scan(std::string_view s, std::size_t pos, char32_t& cp) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    int need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return -1;
    }
    for (int i = 1; i <= need; ++i) {
        if (pos + i >= s.size()) return -i;
        unsigned char b = byte(pos + i);
        if (b < lo || b > hi) return -i;
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    return need + 1;
}

// Length of the well-formed multi-byte sequence at `p`, or 0. The same table as
// `scan`, without decoding: validation of large texts is the hot path.
inline std::size_t sequence_length(const unsigned char* p, std::size_t available) {
    const unsigned char b0 = p[0];
    auto continuation = [&](std::size_t i) { return (p[i] & 0xC0) == 0x80; };
    if (b0 < 0xC2) return 0;
    if (b0 < 0xE0) return available >= 2 && continuation(1) ? 2 : 0;
    if (b0 < 0xF0) {
        if (available < 3 || !continuation(1) || !continuation(2)) return 0;
        if ((b0 == 0xE0 && p[1] < 0xA0) || (b0 == 0xED && p[1] > 0x9F)) return 0;
        return 3;
    }
    if (b0 < 0xF5) {
        if (available < 4 || !continuation(1) || !continuation(2) || !continuation(3)) return 0;
        if ((b0 == 0xF0 && p[1] < 0x90) || (b0 == 0xF4 && p[1] > 0x8F)) return 0;
        return 4;
    }
    return 0;
}

// Whole-text validation 32 bytes at a time: every byte pair is classified through
// three nibble tables whose bits name the faults it can start (a missing or extra
// continuation, an overlong form, a surrogate, a value past U+10FFFF); where all
// three agree on a bit the pair is bad. Third and fourth bytes are checked by the
// lead two or three places back. Only the verdict comes out: the scalar loop finds
// the place.
namespace wide {

constexpr std::uint8_t kTooShort = 1 << 0;   // lead byte, then no continuation
constexpr std::uint8_t kTooLong = 1 << 1;    // ASCII, then a continuation
constexpr std::uint8_t kOverlong3 = 1 << 2;  // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;   // F4 90.. and F5..
constexpr std::uint8_t kSurrogate = 1 << 4;  // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;  // C0, C1
constexpr std::uint8_t kTooLarge1000 = 1 << 6;
constexpr std::uint8_t kOverlong4 = 1 << 6;  // F0 80..8F
constexpr std::uint8_t kTwoConts = 1 << 7;   // a continuation after a continuation
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

__attribute__((target("avx2"))) inline __m256i table(std::uint8_t a0, std::uint8_t a1, std::uint8_t a2, std::uint8_t a3,
                                                     std::uint8_t a4, std::uint8_t a5, std::uint8_t a6, std::uint8_t a7,
                                                     std::uint8_t a8, std::uint8_t a9, std::uint8_t a10,
                                                     std::uint8_t a11, std::uint8_t a12, std::uint8_t a13,
                                                     std::uint8_t a14, std::uint8_t a15) {
    return _mm256_setr_epi8(a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a0, a1, a2, a3, a4, a5,
                            a6, a7, a8, a9, a10, a11, a12, a13, a14, a15);
}

// The 32 bytes that end `n` places before the start of `input`, from `previous`.
template <int N>
__attribute__((target("avx2"))) inline __m256i before(__m256i input, __m256i previous) {
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - N);
}

__attribute__((target("avx2"))) inline __m256i high_nibbles(__m256i v) {
    return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
}

struct Checker {
    __m256i byte_1_high, byte_1_low, byte_2_high;
    __m256i incomplete_limit;  // a lead byte in the last three places, by how far it reaches
    __m256i error, previous, previous_incomplete;

    __attribute__((target("avx2"))) Checker() {
        byte_1_high = table(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts,
                            kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
                            kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
        constexpr std::uint8_t kLarge = kCarry | kTooLarge | kTooLarge1000;
        byte_1_low = table(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
                           kCarry | kTooLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge,
                           kLarge | kSurrogate, kLarge, kLarge);
        constexpr std::uint8_t kCont80 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4;
        constexpr std::uint8_t kCont90 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge;
        constexpr std::uint8_t kContA0 = kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge;
        byte_2_high = table(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
                            kCont80, kCont90, kContA0, kContA0, kTooShort, kTooShort, kTooShort, kTooShort);
        incomplete_limit = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                            -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                                            static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
        error = previous = previous_incomplete = _mm256_setzero_si256();
    }

    __attribute__((target("avx2"))) void block(__m256i input) {
        if (_mm256_movemask_epi8(input) == 0) {
            // ASCII: only a sequence left open by the block before is a fault.
            error = _mm256_or_si256(error, previous_incomplete);
        } else {
            const __m256i prev1 = before<1>(input, previous);
            const __m256i special = _mm256_and_si256(
                _mm256_and_si256(_mm256_shuffle_epi8(byte_1_high, high_nibbles(prev1)),
                                 _mm256_shuffle_epi8(byte_1_low, _mm256_and_si256(prev1, _mm256_set1_epi8(0x0F)))),
                _mm256_shuffle_epi8(byte_2_high, high_nibbles(input)));
            const __m256i prev2 = before<2>(input, previous);
            const __m256i prev3 = before<3>(input, previous);
            const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
            const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
            const __m256i must_continue =
                _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
            error = _mm256_or_si256(error, _mm256_xor_si256(must_continue, special));
            previous_incomplete = _mm256_subs_epu8(input, incomplete_limit);
        }
        previous = input;
    }

    __attribute__((target("avx2"))) bool clean() const { return _mm256_testz_si256(error, error); }
};

__attribute__((target("avx2"))) bool valid(const unsigned char* s, std::size_t n) {
    Checker checker;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        checker.block(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)));
        if ((i & 4095) == 0 && !checker.clean()) return false;
    }
    if (i < n) {
        alignas(32) unsigned char tail[32] = {};
        std::memcpy(tail, s + i, n - i);
        checker.block(_mm256_load_si256(reinterpret_cast<const __m256i*>(tail)));
    }
    checker.error = _mm256_or_si256(checker.error, checker.previous_incomplete);
    return checker.clean();
}

bool available() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

}  // namespace wide

std::optional<std::size_t> first_invalid_scalar(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t pos = 0;
    while (pos < n) {
        if (s[pos] < 0x80) {
            ++pos;
            // ASCII runs eight bytes at a time.
            while (pos + 8 <= n) {
                std::uint64_t word;
                std::memcpy(&word, s + pos, 8);
                if (word & 0x8080808080808080ull) break;
                pos += 8;
            }
            continue;
        }
        std::size_t length = sequence_length(s + pos, n - pos);
        if (length == 0) return pos;
        pos += length;
    }
    return std::nullopt;
}

}  // namespace

bool is_valid(std::string_view text) {
    if (wide::available()) return wide::valid(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return !first_invalid_scalar(text).has_value();
}

bool is_ascii(std::string_view text) {
    std::size_t i = 0;
    std::uint64_t high = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        high |= word;
    }
    for (; i < text.size(); ++i) high |= static_cast<unsigned char>(text[i]);
    return (high & 0x8080808080808080ull) == 0;
}

std::optional<std::size_t> first_invalid(std::string_view text) {
    // Valid texts, the common case, are settled by the wide check; the scalar loop
    // finds where an invalid one goes wrong.
    if (wide::available() && wide::valid(reinterpret_cast<const unsigned char*>(text.data()), text.size())) {
        return std::nullopt;
    }
    return first_invalid_scalar(text);
}

char32_t decode_next(std::string_view text, std::size_t& pos) {
    char32_t cp = 0;
    int n = scan(text, pos, cp);
    if (n < 0) {
        pos += static_cast<std::size_t>(-n);
        return kReplacement;
    }
    pos += static_cast<std::size_t>(n);
    return cp;
}

std::string to_valid(std::string_view bytes) {
    auto bad = first_invalid(bytes);
    if (!bad) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    out.append(bytes.substr(0, *bad));
    std::size_t pos = *bad;
    while (pos < bytes.size()) {
        char32_t cp;
        int n = scan(bytes, pos, cp);
        if (n < 0) {
            append(out, kReplacement);
            pos += static_cast<std::size_t>(-n);
        } else {
            out.append(bytes.substr(pos, static_cast<std::size_t>(n)));
            pos += static_cast<std::size_t>(n);
        }
    }
    return out;
}

void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string encode(char32_t cp) {
    std::string out;
    append(out, cp);
    return out;
}

std::size_t count_code_points(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

}  // namespace varnel::base::utf8

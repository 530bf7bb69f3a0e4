#include "formats/base64.h"

#include <array>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "base/large_buffer.h"
#include "base/utf8.h"

namespace varnel::formats::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Output characters for every 12-bit value, two at a time.
constexpr std::array<std::array<char, 2>, 4096> make_pairs() {
    std::array<std::array<char, 2>, 4096> t{};
    for (int i = 0; i < 4096; ++i) t[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
    return t;
}
constexpr auto kPairs = make_pairs();

// Decoding tables: each character's six bits already shifted to their place in a
// group of four; bit 24 marks a character outside the alphabet.
constexpr std::uint32_t kBad = 1u << 24;
constexpr std::array<std::uint32_t, 256> make_table(int shift) {
    std::array<std::uint32_t, 256> t{};
    for (auto& v : t) v = kBad;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint32_t>(i) << shift;
    return t;
}
constexpr auto kT0 = make_table(18);
constexpr auto kT1 = make_table(12);
constexpr auto kT2 = make_table(6);
constexpr auto kT3 = make_table(0);

bool in_alphabet(char c) { return kT3[static_cast<unsigned char>(c)] != kBad; }

// Names the character that starts at `offset`: printable ASCII as itself, any other
// character by its code point, and a byte that starts no valid character by its value.
std::string describe(std::string_view text, std::size_t offset) {
    unsigned char u = static_cast<unsigned char>(text[offset]);
    if (u >= 0x21 && u < 0x7F) return fmt::format("'{}'", static_cast<char>(u));
    std::size_t end = offset;
    char32_t cp = base::utf8::decode_next(text, end);
    if (cp == base::utf8::kReplacement && text.substr(offset, end - offset) != "\xEF\xBF\xBD") {
        return fmt::format("byte 0x{:02X}", u);
    }
    return fmt::format("U+{:04X}", static_cast<std::uint32_t>(cp));
}

std::string invalid_character(std::string_view text, std::size_t offset) {
    return fmt::format("invalid character {} at offset {}", describe(text, offset), offset);
}

// The first character before `end` outside the alphabet, if any.
std::optional<std::size_t> first_outside(std::string_view text, std::size_t from, std::size_t end) {
    for (std::size_t i = from; i < end; ++i) {
        if (!in_alphabet(text[i])) return i;
    }
    return std::nullopt;
}

// Gives `fill` a buffer of `size` bytes to write in full, without clearing it first.
template <typename Fill>
void out_buffer(std::string& out, std::size_t size, Fill fill) {
    // Reserving first also keeps clear of this library version's resize_and_overwrite,
    // which sets a wrong length when it has to grow out of the small-string buffer.
    base::reserve_large(out, size);
    out.resize_and_overwrite(size, [&](char* p, std::size_t n) {
        fill(p);
        return n;
    });
}

}  // namespace

std::string encode(std::string_view bytes) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::string out;
    out_buffer(out, (n + 2) / 3 * 4, [&](char* o) {
        std::size_t i = 0;
        // Six bytes at a time through one 64-bit load (eight readable bytes needed).
        for (; i + 8 <= n; i += 6, o += 8) {
            std::uint64_t w;
            std::memcpy(&w, in + i, 8);
            w = __builtin_bswap64(w);
            std::memcpy(o, kPairs[(w >> 52) & 0xFFF].data(), 2);
            std::memcpy(o + 2, kPairs[(w >> 40) & 0xFFF].data(), 2);
            std::memcpy(o + 4, kPairs[(w >> 28) & 0xFFF].data(), 2);
            std::memcpy(o + 6, kPairs[(w >> 16) & 0xFFF].data(), 2);
        }
        for (; i + 3 <= n; i += 3, o += 4) {
            std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
            std::memcpy(o, kPairs[v >> 12].data(), 2);
            std::memcpy(o + 2, kPairs[v & 0xFFF].data(), 2);
        }
        if (n - i == 1) {
            std::memcpy(o, kPairs[in[i] << 4].data(), 2);
            o[2] = o[3] = '=';
        } else if (n - i == 2) {
            std::uint32_t v = (in[i] << 10) | (in[i + 1] << 2);
            std::memcpy(o, kPairs[v >> 6].data(), 2);
            o[2] = kAlphabet[v & 63];
            o[3] = '=';
        }
    });
    return out;
}

std::expected<std::string, std::string> decode(std::string_view text) {
    std::size_t data_len = text.size();
    while (data_len > 0 && text[data_len - 1] == '=') --data_len;
    const std::size_t padding = text.size() - data_len;
    // A character outside the alphabet is reported before a wrong length or padding.
    if (text.size() % 4 != 0) {
        if (auto bad = first_outside(text, 0, data_len)) return std::unexpected(invalid_character(text, *bad));
        return std::unexpected(fmt::format("invalid length {}", text.size()));
    }
    if (padding > 2 || (padding > 0 && data_len % 4 + padding != 4)) {
        if (auto bad = first_outside(text, 0, data_len)) return std::unexpected(invalid_character(text, *bad));
        return std::unexpected("invalid padding");
    }

    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t full = data_len / 4 * 4;
    const std::size_t rest = data_len - full;  // 0, 2 or 3 characters before the padding
    std::string out;
    std::string fault;
    out_buffer(out, full / 4 * 3 + (rest ? rest - 1 : 0), [&](char* o) {
        for (std::size_t i = 0; i < full; i += 4, o += 3) {
            std::uint32_t v = kT0[in[i]] | kT1[in[i + 1]] | kT2[in[i + 2]] | kT3[in[i + 3]];
            if (v & kBad) {
                fault = invalid_character(text, *first_outside(text, i, i + 4));
                return;
            }
            o[0] = static_cast<char>(v >> 16);
            o[1] = static_cast<char>(v >> 8);
            o[2] = static_cast<char>(v);
        }
        if (rest == 0) return;
        if (auto bad = first_outside(text, full, data_len)) {
            fault = invalid_character(text, *bad);
            return;
        }
        // The bits of the last character that carry no data must be zero.
        std::size_t last = data_len - 1;
        if (kT3[in[last]] & (rest == 2 ? 0x0F : 0x03)) {
            fault = fmt::format("invalid last symbol {} at offset {}", describe(text, last), last);
            return;
        }
        std::uint32_t v = kT0[in[full]] | kT1[in[full + 1]] | (rest == 3 ? kT2[in[full + 2]] : 0);
        o[0] = static_cast<char>(v >> 16);
        if (rest == 3) o[1] = static_cast<char>(v >> 8);
    });
    if (!fault.empty()) return std::unexpected(std::move(fault));
    return out;
}

}  // namespace varnel::formats::base64

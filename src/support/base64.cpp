/*
 * Converts bytes to padded Base64 text and back, using one alphabet for both directions. Decoding
 * is strict: it checks characters, then length, then padding, then the unused bits of the last
 * symbol, and the error text names the first check that fails. The later steps rely on the earlier
 * ones, so their order matters.
 */
#include "support/base64.h"

#include <array>

#include <fmt/format.h>

#include "support/utf8.h"

namespace varnel::support::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts the alphabet at compile time. Entries are signed so that -1 can mark the bytes outside
// it, "=" among them.
constexpr std::array<std::int8_t, 256> make_table() {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return t;
}
constexpr auto kTable = make_table();

// Names the character that starts at `offset`: printable ASCII as itself, any other
// character by its code point, and a byte that starts no valid character by its value.
std::string describe(std::string_view text, std::size_t offset) {
    unsigned char u = static_cast<unsigned char>(text[offset]);
    if (u >= 0x21 && u < 0x7F) return fmt::format("'{}'", static_cast<char>(u));
    std::size_t end = offset;
    char32_t cp = utf8::decode_next(text, end);
    // A failed decode and a real U+FFFD give the same code point, so the source bytes tell them
    // apart.
    if (cp == utf8::kReplacement && text.substr(offset, end - offset) != "\xEF\xBF\xBD") {
        return fmt::format("byte 0x{:02X}", u);
    }
    return fmt::format("U+{:04X}", static_cast<std::uint32_t>(cp));
}

}  // namespace

std::string encode(std::string_view bytes) {
    std::string out;
    // Each started group of three bytes takes four characters: 3 bytes give 4, and 4 bytes give 8.
    out.resize((bytes.size() + 2) / 3 * 4);
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size(), o = 0, i = 0;
    for (; i + 3 <= n; i += 3) {
        std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        out[o++] = kAlphabet[v >> 18];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = kAlphabet[(v >> 6) & 63];
        out[o++] = kAlphabet[v & 63];
    }
    // One byte left over fills two symbols, with four zero bits at the end: "M" (0x4D) gives 19
    // and 16, so "TQ==". Two bytes fill three symbols with two zero bits: "Ma" gives "TWE=".
    if (n - i == 1) {
        std::uint32_t v = in[i] << 16;
        out[o++] = kAlphabet[v >> 18];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = '=';
        out[o++] = '=';
    } else if (n - i == 2) {
        std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8);
        out[o++] = kAlphabet[v >> 18];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = kAlphabet[(v >> 6) & 63];
        out[o++] = '=';
    }
    return out;
}

std::expected<std::string, std::string> decode(std::string_view text) {
    // Characters before the padding must all be in the alphabet; report the first that is not.
    std::size_t data_len = text.size();
    while (data_len > 0 && text[data_len - 1] == '=') --data_len;
    // Only trailing "=" were stripped, so one in the middle is reported here as an invalid
    // character.
    for (std::size_t i = 0; i < data_len; ++i) {
        if (kTable[static_cast<unsigned char>(text[i])] < 0) {
            return std::unexpected(fmt::format("invalid character {} at offset {}", describe(text, i), i));
        }
    }
    if (text.size() % 4 != 0) return std::unexpected(fmt::format("invalid length {}", text.size()));
    std::size_t padding = text.size() - data_len;
    // After this check data_len % 4 is 0, 2 or 3, never 1, which the size computation and the tail
    // below depend on.
    if (padding > 2 || (padding > 0 && data_len % 4 + padding != 4)) return std::unexpected("invalid padding");

    // A tail of two symbols adds one byte and a tail of three adds two: 6 data symbols give 3 + 1
    // = 4 bytes.
    std::string out(data_len / 4 * 3 + (data_len % 4 == 0 ? 0 : data_len % 4 - 1), '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0, o = 0;
    for (; i + 4 <= data_len; i += 4) {
        std::uint32_t v = (kTable[in[i]] << 18) | (kTable[in[i + 1]] << 12) | (kTable[in[i + 2]] << 6) |
                          kTable[in[i + 3]];
        out[o++] = static_cast<char>(v >> 16);
        out[o++] = static_cast<char>((v >> 8) & 0xFF);
        out[o++] = static_cast<char>(v & 0xFF);
    }
    std::size_t rest = data_len - i;
    if (rest == 2) {
        std::uint32_t v = (kTable[in[i]] << 18) | (kTable[in[i + 1]] << 12);
        // The second symbol's low four bits carry no data and must be zero, so that each byte
        // string has a single encoding. "TQ==" decodes to "M", but "TR==" (R is 17, low bits 1) is
        // refused.
        if (kTable[in[i + 1]] & 0x0F) {
            return std::unexpected(fmt::format("invalid last symbol {} at offset {}", describe(text, i + 1), i + 1));
        }
        out[o] = static_cast<char>(v >> 16);
    } else if (rest == 3) {
        std::uint32_t v = (kTable[in[i]] << 18) | (kTable[in[i + 1]] << 12) | (kTable[in[i + 2]] << 6);
        // Here two bits are left over: "TWE=" passes, as E is 4, while "TWF=" fails, as F is 5.
        if (kTable[in[i + 2]] & 0x03) {
            return std::unexpected(fmt::format("invalid last symbol {} at offset {}", describe(text, i + 2), i + 2));
        }
        out[o] = static_cast<char>(v >> 16);
        out[o + 1] = static_cast<char>((v >> 8) & 0xFF);
    }
    return out;
}

}  // namespace varnel::support::base64

#include "base/utf8.h"

#include <gtest/gtest.h>

namespace utf8 = varnel::base::utf8;

TEST(Utf8, ValidatesStrictly) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"caf\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x98\x80", true},
        {"\xC0\xAF", false},          // overlong "/"
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xC3", false},              // truncated
        {"\x80", false},              // lone continuation
        {"\xFF", false},
        {std::string("a\0b", 3), true},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8::is_valid(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(Utf8, LossyDecodingReplacesEachMaximalSubpartOnce) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"ok", "ok"},
        {"a\xC3" "b", "a" + r + "b"},
        {"\xE2\x86", r},                            // truncated three-byte sequence: one replacement
        {"\xF0\x9F\x98", r},                        // truncated four-byte: one
        {"\xC0\xAF", r + r},                        // C0 is never valid: each byte alone
        {"\xED\xA0\x80", r + r + r},                // surrogate: ED then two lone continuations
        {"\xF4\x90\x80\x80", r + r + r + r},        // F4 90 is out of range at the second byte
        {"\xE2\x86\x92\xFF\xE2\x86\x92", "\xE2\x86\x92" + r + "\xE2\x86\x92"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8::to_valid(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(Utf8, IteratesCodePointsWithOffsets) {
    std::string text = "a\xC3\xA9\xF0\x9F\x98\x80";
    std::vector<std::pair<char32_t, std::size_t>> seen;
    for (auto item : utf8::CodePoints(text)) seen.emplace_back(item.cp, item.offset);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(char32_t{'a'}, std::size_t{0}));
    EXPECT_EQ(seen[1], std::make_pair(char32_t{0xE9}, std::size_t{1}));
    EXPECT_EQ(seen[2], std::make_pair(char32_t{0x1F600}, std::size_t{3}));
    EXPECT_EQ(utf8::encode(0x1F600), "\xF0\x9F\x98\x80");
    EXPECT_EQ(utf8::count_code_points(text), 3u);
}

TEST(Utf8, FindsTheFirstFaultAfterLongAsciiRuns) {
    // Faults at every position around the eight-byte steps of the ASCII scan.
    for (std::size_t at = 0; at < 24; ++at) {
        for (std::string fault : {"\xFF", "\xC3", "\xE2\x86", "\xED\xA0\x80"}) {
            std::string text = std::string(at, 'a') + fault + std::string(9, 'b');
            EXPECT_EQ(utf8::first_invalid(text), at) << at;
            EXPECT_EQ(utf8::first_invalid(std::string(at, 'a') + "\xC3\xA9" + std::string(at, 'c')), std::nullopt);
        }
    }
    EXPECT_EQ(utf8::first_invalid(std::string(16, 'x') + "\xC3\xA9" + std::string(13, 'y') + "\x80"), 31u);
}

namespace {

// Validity by code-point decoding alone: a text is valid when no step replaces bytes
// (a real U+FFFD is three bytes of its own).
bool valid_by_decoding(const std::string& text) {
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t start = pos;
        if (utf8::decode_next(text, pos) == utf8::kReplacement && text.compare(start, pos - start, "\xEF\xBF\xBD") != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The whole-text check reads 32 bytes at a time: every pair of bytes and a spread of
// longer sequences, placed across a block's end and at the text's end, after ASCII
// and after multi-byte context, agree with decoding.
TEST(Utf8, BlockwiseCheckAgreesWithDecoding) {
    std::vector<std::string> pieces;
    for (int a = 0x70; a < 0x100; ++a) {
        for (int b = 0x70; b < 0x100; ++b) pieces.push_back({static_cast<char>(a), static_cast<char>(b)});
    }
    for (int a : {0xE0, 0xE1, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5}) {
        for (int b = 0x7F; b < 0xC1; b += 3) {
            for (int c : {0x41, 0x80, 0xBF, 0xC0}) {
                pieces.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
                for (int d : {0x30, 0x80, 0x9F, 0xBF, 0xC2}) {
                    pieces.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), static_cast<char>(d)});
                }
            }
        }
    }
    const std::string contexts[] = {std::string(40, 'a'), "\xE6\x96\x87\xE5\xAD\x97 \xD0\xB8 \xF0\x9D\x84\x9E abc \xE2\x9C\x93 d"};
    std::size_t checked = 0;
    for (const auto& piece : pieces) {
        for (const auto& context : contexts) {
            for (std::size_t at : {std::size_t{29}, std::size_t{30}, std::size_t{31}, std::size_t{32}, std::size_t{61}}) {
                std::string lead;
                while (lead.size() < at) lead += context;
                // Cut the context back to a character boundary at or before `at`.
                std::size_t cut = at;
                while (cut > 0 && (static_cast<unsigned char>(lead[cut]) & 0xC0) == 0x80) --cut;
                lead.resize(cut);
                for (const std::string& text : {lead + piece, lead + piece + context}) {
                    const bool expected = valid_by_decoding(text);
                    ASSERT_EQ(utf8::is_valid(text), expected) << testing::PrintToString(text);
                    ASSERT_EQ(utf8::first_invalid(text).has_value(), !expected) << testing::PrintToString(text);
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 100000u);
}

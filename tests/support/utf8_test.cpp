/*
 * Pins the UTF-8 helpers to exact byte sequences. Checking, lossy repair, iteration and the search
 * for the first fault are tested apart, yet on the same kinds of fault: overlong forms,
 * surrogates, values above U+10FFFF, and truncated or stray bytes. Positions are byte offsets
 * throughout, not character counts.
 */
#include "support/utf8.h"

#include <gtest/gtest.h>

namespace utf8 = varnel::support::utf8;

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
    // U+FFFD, the replacement character, in UTF-8.
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string in, out;
    };
    // Bytes that begin a valid sequence are replaced together, others one by one: E2 86 could
    // still become a character and gives one replacement, whereas ED A0 cannot, so ED, A0 and 80
    // give three.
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
    // The characters take 1, 2 and 4 bytes, so they start at offsets 0, 1 and 3.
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
        // The result must be the start of the faulty sequence, not the byte where it breaks off:
        // with at = 7 and E2 86 the answer is 7, though the first wrong byte is the 'b' at 9.
        for (std::string fault : {"\xFF", "\xC3", "\xE2\x86", "\xED\xA0\x80"}) {
            std::string text = std::string(at, 'a') + fault + std::string(9, 'b');
            EXPECT_EQ(utf8::first_invalid(text), at) << at;
            // A valid two-byte character at the same place must not be reported, even when it
            // straddles an eight-byte step, as at 7 and 8.
            EXPECT_EQ(utf8::first_invalid(std::string(at, 'a') + "\xC3\xA9" + std::string(at, 'c')), std::nullopt);
        }
    }
    // 16 + 2 + 13 = 31: the scan has to resume after the valid character and still count from the
    // start of the text.
    EXPECT_EQ(utf8::first_invalid(std::string(16, 'x') + "\xC3\xA9" + std::string(13, 'y') + "\x80"), 31u);
}

/*
 * Checks four text transforms, Base64 encoding and decoding and string escaping and unescaping, at
 * three levels. Most tests run a transform by its id and compare the whole Answer, so the kind of
 * result and the exact error text both count. Others start the command-line tool and look at its
 * status, output and error stream, or call the escape functions directly. Tables of cases pin down
 * single inputs, and round trips over files and generated text check that each pair of transforms
 * fits together. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "common/files.h"
#include "common/run_tool.h"
#include "formats/base64.h"
#include "run_builtin.h"
#include "transforms/builtin/encoding.h"

using namespace varnel::transforms;
using varnel::testing::Answer;
using varnel::testing::error;
using varnel::testing::run_builtin;
using varnel::testing::run_transform;
using varnel::testing::text;
using varnel::testing::transform_of;

using varnel::testing::read_file;
using varnel::testing::fixture_text;

TEST(Base64Text, EncodesTheUtf8BytesOnOneLine) {
    EXPECT_EQ(run_builtin("base64_encode_text", ""), text(""));
    EXPECT_EQ(run_builtin("base64_encode_text", "abc"), text("YWJj"));
    EXPECT_EQ(run_builtin("base64_encode_text", "ab"), text("YWI="));
    EXPECT_EQ(run_builtin("base64_encode_text", "a"), text("YQ=="));
    // The two UTF-8 bytes of é, C3 A9, are encoded as they are: the 16 bits split into 110000
    // 111010 1001, the last group is filled with two zero bits, and the values 48, 58 and 36 give
    // "w6k" plus one "=".
    EXPECT_EQ(run_builtin("base64_encode_text", "\xC3\xA9"), text("w6k="));
    EXPECT_EQ(run_builtin("base64_encode_text", " a\r\n\tb \n"), text("IGENCgliIAo="));
    // 1000 bytes become 1336 symbols, far more than the 76 at which many encoders wrap, so a line
    // break would show up here.
    std::string long_text(1000, 'x');
    Answer long_answer = run_builtin("base64_encode_text", long_text);
    EXPECT_EQ(long_answer.kind, Answer::Kind::Text);
    EXPECT_EQ(long_answer.text.find('\n'), std::string::npos);
}

TEST(Base64Text, DecodesAfterTrimmingWhiteSpace) {
    struct Case {
        std::string in;
        Answer out;
    };
    // Only the ends are trimmed, so white space between symbols is an error. The order of the
    // checks is fixed too: "YW Jj" has five characters but is reported for its space, not its
    // length. In "QR==" the single byte takes all six bits of Q and the top two of R (010001), and
    // the four bits left over must be zero. "YcCv" decodes to 61 C0 AF, so the UTF-8 fault is at
    // byte index 1 of the decoded data, not at an offset in the input.
    const Case cases[] = {
        {"", text("")},
        {" \n\t ", text("")},
        {"YWJj", text("abc")},
        {"  YWJj\r\n", text("abc")},
        // Unicode white space: ideographic space, line separator, no-break space.
        {"\xE3\x80\x80YWI=\xE2\x80\xA8\xC2\xA0", text("ab")},
        {"w6k=", text("\xC3\xA9")},
        {"QQ==", text("A")},
        // Wrong input: each fault named after the prefix.
        {"YWI", error("Invalid Base64: invalid length 3")},
        {"YW Jj", error("Invalid Base64: invalid character U+0020 at offset 2")},
        {"YWJj\nYWJj", error("Invalid Base64: invalid character U+000A at offset 4")},
        {"YW-_", error("Invalid Base64: invalid character '-' at offset 2")},
        {"YQ===", error("Invalid Base64: invalid length 5")},
        {"YWJj====", error("Invalid Base64: invalid padding")},
        {"QR==", error("Invalid Base64: invalid last symbol 'R' at offset 1")},
        {"\xC3\xA9", error("Invalid Base64: invalid character U+00E9 at offset 0")},
        // Decoded bytes that are not UTF-8: 0xFF, an overlong "/", a surrogate, a cut sequence.
        {"/w==", error("Invalid UTF-8: invalid byte sequence at index 0")},
        {"YcCv", error("Invalid UTF-8: invalid byte sequence at index 1")},
        {"7aCA", error("Invalid UTF-8: invalid byte sequence at index 0")},
        {"YWJjw6", error("Invalid Base64: invalid length 6")},
        {"YWJjww==", error("Invalid UTF-8: invalid byte sequence at index 3")},
    };
    for (const auto& c : cases) EXPECT_EQ(run_builtin("base64_decode_text", c.in), c.out) << c.in;
}

TEST(Base64Text, RoundTripsRealFilesThroughTheTool) {
    const std::string fixtures = VARNEL_TEST_FIXTURES;
    const std::string repo = fixtures + "/../..";
    for (const std::string& path : {fixtures + "/encoding/mixed-scripts.txt", repo + "/src/formats/base64.cpp",
                                   repo + "/docs/architecture.md"}) {
        std::string original = read_file(path);
        // An empty text would pass the round trip without testing anything.
        ASSERT_FALSE(original.empty()) << path;
        auto encoded = run_transform("base64_encode_text", original, true);
        ASSERT_EQ(encoded.status, 0) << encoded.err;
        // Equality with the library encoder also shows that the tool adds no line break of its own
        // to the output.
        EXPECT_EQ(encoded.out, varnel::formats::base64::encode(original));
        // Decoding accepts what a user copies: the encoded text with a final line break.
        auto decoded = run_transform("base64_decode_text", encoded.out + "\n", true);
        ASSERT_EQ(decoded.status, 0) << decoded.err;
        EXPECT_EQ(decoded.out, original) << path;
    }
}

TEST(Base64Text, AgreesWithCoreutils) {
    const std::string path = std::string(VARNEL_TEST_FIXTURES) + "/encoding/mixed-scripts.txt";
    // With -w0 coreutils neither wraps its output nor ends it with a line break, so the two
    // outputs can be compared byte for byte.
    auto theirs = varnel::testing::run_program({"/usr/bin/base64", "-w0", path}, "");
    ASSERT_EQ(theirs.status, 0);
    auto ours = run_transform("base64_encode_text", read_file(path), true);
    EXPECT_EQ(ours.out, theirs.out);
    auto decoded = run_transform("base64_decode_text", theirs.out, true);
    EXPECT_EQ(decoded.out, read_file(path));
}

TEST(Base64Text, DecodeFaultsLeaveTheToolWithStatusOne) {
    // Seven symbols: the final "=" of "aGVsbG8=" is left off. Standard output must stay empty on a
    // fault, so that a caller never takes partial data for a result.
    auto run = run_transform("base64_decode_text", "aGVsbG8");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Transform error: Invalid Base64: invalid length 7\n");
    EXPECT_EQ(run.out, "");
}

TEST(EscapeString, EscapesFiveCharactersInOnePass) {
    // One pass matters: replacing line breaks first and backslashes afterwards would double the
    // backslash just written for "\n".
    EXPECT_EQ(run_builtin("escape_string", "\\\"\n\r\t"), text("\\\\\\\"\\n\\r\\t"));
    // The apostrophe, the control character and the é pass through. The backslash before the n is
    // doubled, which keeps this pair distinct from an escaped line break.
    EXPECT_EQ(run_builtin("escape_string", "it's \x01 \xC3\xA9 \\n"), text("it's \x01 \xC3\xA9 \\\\n"));
    EXPECT_EQ(run_builtin("escape_string", ""), text(""));
}

TEST(UnescapeString, UndoesSixEscapesAndKeepsTheRest) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Reading goes from left to right and a matched pair is used up: in backslash, backslash, n
    // the first two become one backslash and the n stays a letter. An unknown escape keeps its
    // backslash, and so does a lone backslash at the end, so three backslashes give two.
    const Case cases[] = {
        {"a\\nb", "a\nb"},
        {"\\'\\\"\\\\\\r\\t", "'\"\\\r\t"},
        {"\\x41 \\u0041", "\\x41 \\u0041"},
        {"end\\", "end\\"},
        {"\\\\n", "\\n"},
        {"\\q\\n", "\\q\n"},
        {"\\\xC3\xA9", "\\\xC3\xA9"},
        {"\\\\\\", "\\\\"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(run_builtin("unescape_string", c.in), text(c.out)) << c.in;
}

TEST(UnescapeString, UndoesEscapeStringForAnyText) {
    // The fixed seed repeats the same texts on each run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 rng(7);
    const std::string alphabet[] = {"\\", "\"", "'", "\n", "\r", "\t", "n", "r", "t", "x", "u", " ", "\xC3\xA9", "\x01"};
    // Both bounds are inclusive, hence the - 1 on the last index. The letters n, r, t, x and u are
    // in the alphabet so that they often land behind a backslash and look like escapes.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1), length(0, 24);
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        for (std::size_t n = length(rng); n > 0; --n) text += alphabet[pick(rng)];
        // The law holds in this direction only: unescaping \' gives a bare apostrophe, which
        // escape_string does not turn back into \'.
        ASSERT_EQ(builtin::unescape_string(builtin::escape_string(text)), text);
    }
}

TEST(EncodingTransforms, NeedText) {
    for (const char* id : {"base64_encode_text", "base64_decode_text", "escape_string", "unescape_string"}) {
        // The content holds an image and no text, so each transform has to refuse it. The error is
        // read only after the assertion that there is no value.
        auto result = transform_of(id).execute(ClipboardContent::with_image({1}));
        ASSERT_FALSE(result) << id;
        EXPECT_EQ(result.error().display(), "Transform error: No text content");
    }
}

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "common/files.h"
#include "common/run_tool.h"
#include "support/base64.h"
#include "transforms/builtin/encoding.h"
#include "transforms/registry.h"

using namespace varnel::transforms;
using varnel::testing::run_transform;

using varnel::testing::read_file;
using varnel::testing::fixture_text;

namespace {

const TransformRegistry& registry() {
    static const auto instance = [] {
        auto r = std::make_unique<TransformRegistry>();
        r->register_builtins();
        return r;
    }();
    return *instance;
}

varnel::Result<TransformResult> run(std::string_view id, const std::string& text) {
    auto transform = registry().get(id);
    EXPECT_TRUE(transform) << id;
    return transform->execute(ClipboardContent::plain(text));
}

// The output text of a successful run, or "error: " and the error's display text.
std::string outcome(std::string_view id, const std::string& text) {
    auto result = run(id, text);
    if (!result) return "error: " + result.error().display();
    EXPECT_TRUE(result->success);
    EXPECT_EQ(result->content->content_type, ContentType::plain_text());
    EXPECT_FALSE(result->content->html || result->content->image);
    return result->content->text.value_or("<none>");
}

}  // namespace

TEST(Base64Text, EncodesTheUtf8BytesOnOneLine) {
    EXPECT_EQ(outcome("base64_encode_text", ""), "");
    EXPECT_EQ(outcome("base64_encode_text", "abc"), "YWJj");
    EXPECT_EQ(outcome("base64_encode_text", "ab"), "YWI=");
    EXPECT_EQ(outcome("base64_encode_text", "a"), "YQ==");
    EXPECT_EQ(outcome("base64_encode_text", "\xC3\xA9"), "w6k=");
    EXPECT_EQ(outcome("base64_encode_text", " a\r\n\tb \n"), "IGENCgliIAo=");
    std::string long_text(1000, 'x');
    EXPECT_EQ(outcome("base64_encode_text", long_text).find('\n'), std::string::npos);
}

TEST(Base64Text, DecodesAfterTrimmingWhiteSpace) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", ""},
        {" \n\t ", ""},
        {"YWJj", "abc"},
        {"  YWJj\r\n", "abc"},
        // Unicode white space: ideographic space, line separator, no-break space.
        {"\xE3\x80\x80YWI=\xE2\x80\xA8\xC2\xA0", "ab"},
        {"w6k=", "\xC3\xA9"},
        {"QQ==", "A"},
        // Wrong input: each fault named after the prefix.
        {"YWI", "error: Transform error: Invalid Base64: invalid length 3"},
        {"YW Jj", "error: Transform error: Invalid Base64: invalid character U+0020 at offset 2"},
        {"YWJj\nYWJj", "error: Transform error: Invalid Base64: invalid character U+000A at offset 4"},
        {"YW-_", "error: Transform error: Invalid Base64: invalid character '-' at offset 2"},
        {"YQ===", "error: Transform error: Invalid Base64: invalid length 5"},
        {"YWJj====", "error: Transform error: Invalid Base64: invalid padding"},
        {"QR==", "error: Transform error: Invalid Base64: invalid last symbol 'R' at offset 1"},
        {"\xC3\xA9", "error: Transform error: Invalid Base64: invalid character U+00E9 at offset 0"},
        // Decoded bytes that are not UTF-8: 0xFF, an overlong "/", a surrogate, a cut sequence.
        {"/w==", "error: Transform error: Invalid UTF-8: invalid byte sequence at index 0"},
        {"YcCv", "error: Transform error: Invalid UTF-8: invalid byte sequence at index 1"},
        {"7aCA", "error: Transform error: Invalid UTF-8: invalid byte sequence at index 0"},
        {"YWJjw6", "error: Transform error: Invalid Base64: invalid length 6"},
        {"YWJjww==", "error: Transform error: Invalid UTF-8: invalid byte sequence at index 3"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome("base64_decode_text", c.in), c.out) << c.in;
}

TEST(Base64Text, RoundTripsRealFilesThroughTheTool) {
    const std::string fixtures = VARNEL_TEST_FIXTURES;
    const std::string repo = fixtures + "/../..";
    for (const std::string path : {fixtures + "/encoding/mixed-scripts.txt", repo + "/src/support/base64.cpp",
                                   repo + "/docs/architecture.md"}) {
        std::string original = read_file(path);
        ASSERT_FALSE(original.empty()) << path;
        auto encoded = run_transform("base64_encode_text", original, true);
        ASSERT_EQ(encoded.status, 0) << encoded.err;
        EXPECT_EQ(encoded.out, varnel::support::base64::encode(original));
        // Decoding accepts what a user copies: the encoded text with a final line break.
        auto decoded = run_transform("base64_decode_text", encoded.out + "\n", true);
        ASSERT_EQ(decoded.status, 0) << decoded.err;
        EXPECT_EQ(decoded.out, original) << path;
    }
}

TEST(Base64Text, AgreesWithCoreutils) {
    const std::string path = std::string(VARNEL_TEST_FIXTURES) + "/encoding/mixed-scripts.txt";
    auto theirs = varnel::testing::run_program({"/usr/bin/base64", "-w0", path}, "");
    ASSERT_EQ(theirs.status, 0);
    auto ours = run_transform("base64_encode_text", read_file(path), true);
    EXPECT_EQ(ours.out, theirs.out);
    auto decoded = run_transform("base64_decode_text", theirs.out, true);
    EXPECT_EQ(decoded.out, read_file(path));
}

TEST(Base64Text, DecodeFaultsLeaveTheToolWithStatusOne) {
    auto run = run_transform("base64_decode_text", "aGVsbG8");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Transform error: Invalid Base64: invalid length 7\n");
    EXPECT_EQ(run.out, "");
}

TEST(EscapeString, EscapesFiveCharactersInOnePass) {
    EXPECT_EQ(outcome("escape_string", "\\\"\n\r\t"), "\\\\\\\"\\n\\r\\t");
    EXPECT_EQ(outcome("escape_string", "it's \x01 \xC3\xA9 \\n"), "it's \x01 \xC3\xA9 \\\\n");
    EXPECT_EQ(outcome("escape_string", ""), "");
}

TEST(UnescapeString, UndoesSixEscapesAndKeepsTheRest) {
    struct Case {
        const char* in;
        const char* out;
    };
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
    for (const auto& c : cases) EXPECT_EQ(outcome("unescape_string", c.in), c.out) << c.in;
}

TEST(UnescapeString, UndoesEscapeStringForAnyText) {
    std::mt19937 rng(7);
    const std::string alphabet[] = {"\\", "\"", "'", "\n", "\r", "\t", "n", "r", "t", "x", "u", " ", "\xC3\xA9", "\x01"};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1), length(0, 24);
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        for (std::size_t n = length(rng); n > 0; --n) text += alphabet[pick(rng)];
        ASSERT_EQ(builtin::unescape_string(builtin::escape_string(text)), text);
    }
}

TEST(EncodingTransforms, NeedText) {
    for (const char* id : {"base64_encode_text", "base64_decode_text", "escape_string", "unescape_string"}) {
        auto result = registry().get(id)->execute(ClipboardContent::with_image({1}));
        ASSERT_FALSE(result) << id;
        EXPECT_EQ(result.error().display(), "Transform error: No text content");
    }
}

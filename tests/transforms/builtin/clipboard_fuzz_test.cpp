/*
 * Feeds 1500 pseudo-random byte strings to seven registered text transforms and checks the shape
 * of each answer, not its wording. The same content then goes through Base64 encoding and
 * decoding, which has to give back the stored text.
 */
#include <gtest/gtest.h>

#include <random>

#include "run_builtin.h"

using namespace varnel::transforms;

// Arbitrary clipboard bytes, weighted towards the characters these transforms look at,
// never crash them: every run answers a success or, for Base64 decoding, a Transform error.
TEST(ClipboardFuzz, NumberRedactionAndEncodingTransformsTakeAnyText) {
    const auto& registry = varnel::testing::builtins();
    const std::string pieces[] = {"0", "7", "-", ",", ".", "@", "a", "Z", " ", "\n", "\r", "\t", "\\", "\"", "'",
                                  "=", "+", "/", "(", ")", "#", ":", "|", "MRN", "DL", "acct", "ABA",
                                  "\xD9\xA3", "\xC2\xB2", "\xE2\x80\xA8", "\xC3", "\xFF", "\xF0\x9F\x98"};
    // The fixed seed repeats the same inputs on a given standard library, so a failure can be
    // reproduced.
    std::mt19937 rng(11);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1), length(0, 60);
    const char* ids[] = {"normalize_numbers", "phi_redactor",  "pii_redactor",   "base64_encode_text",
                         "base64_decode_text", "escape_string", "unescape_string"};
    for (int i = 0; i < 1500; ++i) {
        std::string bytes;
        for (std::size_t n = length(rng); n > 0; --n) bytes += pieces[pick(rng)];
        auto content = ClipboardContent::from_plain_text(bytes);
        for (const char* id : ids) {
            auto result = registry.get(id)->execute(content);
            if (result) {
                ASSERT_TRUE(result->success && result->content && result->content->text) << id;
            } else {
                ASSERT_EQ(std::string_view(id), "base64_decode_text") << result.error().display();
                ASSERT_EQ(result.error().kind(), varnel::AppError::Kind::Transform);
            }
        }
        // The loop above has already asserted that this encode call succeeds with text, which is
        // why it is dereferenced unchecked here. The comparison uses content.text, so the
        // reference is what from_plain_text stored.
        auto encoded = registry.get("base64_encode_text")->execute(content);
        auto decoded = registry.get("base64_decode_text")->execute(ClipboardContent::plain(*encoded->content->text));
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->content->text, content.text);
    }
}

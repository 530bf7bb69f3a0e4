// Error texts reach the log and the notification; clipboards hold passwords and
// keys, so no error text may quote the clipboard. A secret stands in bad input of
// every data transform and native handler, in every role a parser might echo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtin/run_builtin.h"
#include "plugins/handlers.h"

using namespace varnel::testing;
using varnel::transforms::ClipboardContent;

namespace {

// Letters, digits and dashes: it fits keys, anchors, tag handles and plain scalars.
const std::string kSecret = "ghpQ7x9-SECRET-k2LmN4vR8";

// Each entry breaks the grammar at a different place, so the secret is in turn the unexpected
// token, the unclosed string, the text before a bad escape, the trailing data, the key lacking its
// colon, or the tail of a number or literal. A new entry must stay invalid JSON, since accepted
// input fails the check.
std::vector<std::string> bad_json() {
    const std::string& s = kSecret;
    return {
        s,
        "{\"token\": " + s + "}",
        "{\"token\": \"" + s + "}",
        "[\"" + s + "\\q\"]",
        "{\"a\": 1} " + s,
        "{\"" + s + "\" 1}",
        "[1, 2" + s + "]",
        "[tru" + s + "]",
        "[1e999" + s + "]",
        "{\"" + s + "\": 1,",
    };
}

// Some entries are malformed YAML; others parse but cannot become JSON, such as a list used as a
// key. The secret also serves as duplicate key, tag, anchor, alias and directive argument, because
// a parser tends to name exactly these in its message.
std::vector<std::string> bad_yaml() {
    const std::string& s = kSecret;
    return {
        "token: \"" + s + "\nnext: 1\n",
        "token: '" + s + "\n",
        s + ": 1\n" + s + ": 2\n",
        "{" + s + ": 1, " + s + ": 2}",
        "!!int " + s,
        "!!float " + s,
        "token: @" + s,
        "token: `" + s,
        "[" + s + ", , x]",
        "token: \"" + s + "\\q\"",
        "token: \"" + s + "\"#" + s,
        "!" + s + "!x a",
        "!<" + s + "> [a]: b: c",
        "a: *" + s,
        "&" + s + " [*" + s + "]",
        "&" + s + " &" + s + " x",
        "a: " + s + "\n" + s + " 2\n",
        "a: |" + s + "\n  b\n",
        "%TAG !e! " + s + "\n--- !e!x 1\n--- 2\n",
        "%YAML " + s + "\n---\na\n",
        "? [" + s + "]\n: 1\n",
        "? {" + s + ": 1}\n: 1\n",
    };
}

// Accepted input fails too: without an error text there would be nothing to check. The search is
// for the middle of the secret, so a message that quotes only part of the input around it is still
// caught.
void expect_no_secret(std::string_view who, std::string_view input, const Answer& answer) {
    EXPECT_NE(answer.kind, Answer::Kind::Text) << who << " accepted: " << input;
    EXPECT_EQ(answer.text.find("SECRET"), std::string::npos) << who << " on " << input << "\n -> " << answer.text;
}

// Folds a handler's outcomes into the same three kinds that the builtins answer with: a returned
// error, a result marked unsuccessful, or text. The content is dereferenced only after success has
// been checked.
Answer run_handler(varnel::plugins::NativeHandler handler, const std::string& input) {
    auto result = handler(ClipboardContent::from_plain_text(input));
    if (!result) return error(result.error().text());
    if (!result->success) return refusal(result->error.value_or(""));
    return text(result->content->text.value_or(""));
}

}  // namespace

TEST(ErrorTexts, BuiltinsNeverQuoteTheClipboard) {
    for (const char* id : {"json_to_yaml", "json_to_toml", "json_to_csv", "json_to_php", "json_to_csharp"}) {
        for (const auto& input : bad_json()) expect_no_secret(id, input, run_builtin(id, input));
    }
    for (const auto& input : bad_yaml()) expect_no_secret("yaml_to_json", input, run_builtin("yaml_to_json", input));
    // Values TOML cannot hold, under a secret key.
    for (const std::string& input : {"{\"" + kSecret + "\": null}", "{\"" + kSecret + "\": [18446744073709551615]}"}) {
        // Both inputs are valid JSON, so the refusal comes from the conversion and not from the
        // parser: TOML has no null, and 18446744073709551615 is above the signed 64-bit maximum.
        expect_no_secret("json_to_toml", input, run_builtin("json_to_toml", input));
    }
    // The secret has 24 characters, a multiple of four, so its length alone is acceptable Base64;
    // its dashes, which the standard alphabet lacks, make it fail.
    for (const std::string& input : {kSecret, kSecret + "==", "\xFF" + kSecret}) {
        expect_no_secret("base64_decode_text", input, run_builtin("base64_decode_text", input));
    }
}

TEST(ErrorTexts, NativeHandlersNeverQuoteTheClipboard) {
    namespace h = varnel::plugins::handlers;
    for (auto handler : {h::json_to_yaml, h::json_to_toml}) {
        for (const auto& input : bad_json()) expect_no_secret("native JSON handler", input, run_handler(handler, input));
    }
    for (const auto& input : bad_yaml()) expect_no_secret("native yaml_to_json", input, run_handler(h::yaml_to_json, input));
    for (auto handler : {h::csv_to_markdown, h::csv_to_sql}) {
        // Both inputs open a quoted field that never closes, once after a complete header row and
        // once at the very start.
        for (const std::string& input : {"a,b\n\"" + kSecret + ",x\n", "\"" + kSecret}) {
            expect_no_secret("native CSV handler", input, run_handler(handler, input));
        }
    }
    for (const std::string& input : {kSecret, "@" + kSecret + "=="}) {
        expect_no_secret("native base64_decode", input, run_handler(h::base64_decode, input));
    }
}

// The output cap holds for every transform: with the cap lowered on this thread,
// an ordinary input whose answer would pass it is refused with the cap's text.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "base/size_caps.h"
#include "base/task_guard.h"
#include "builtin/run_builtin.h"
#include "common/image_files.h"
#include "plugins/handlers.h"

using namespace varnel::testing;
using varnel::base::ScopedOutputLimit;
using varnel::transforms::ClipboardContent;

namespace {

// Low enough that about a kilobyte of ordinary text already answers past it. The failure text
// prints it as "512 bytes", so a new value here also needs a new text in both loops below.
constexpr std::size_t kLimit = 512;

// Nothing is put between the copies, so a piece carries its own separator. times("word ", 200) is
// 1,000 bytes.
std::string times(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

ClipboardContent png_content() {
    return ClipboardContent::with_image(images::png_file(images::pattern(256, 256)));
}

// Whatever the kind of the failure, its text; empty for a success.
std::string failure_text(const varnel::Result<varnel::transforms::TransformResult>& result) {
    // A failure comes in two shapes: an error in the Result itself, or a result whose success is
    // false. A refusal without a message also gives the empty text, so the tests check success
    // separately.
    if (!result) return result.error().text();
    if (!result->success) return result->error.value_or("");
    return {};
}

}  // namespace

// Runs each transform twice on one input, first under the normal cap and then under kLimit. The
// first run proves that the input is valid, so the failure of the second points to the cap.
TEST(OutputCap, EveryBuiltinStopsAtTheCap) {
    // Each repeated piece ends in a comma and the closing {} fills the place after the last one,
    // which keeps the list valid: 34 * 100 + 4 = 3,404 bytes.
    const std::string json_list = "[" + times("{\"name\": \"alpha\", \"value\": 12345},", 100) + "{}]";
    const std::string csv = "name,value\n" + times("alpha,1\n", 100);
    const std::string words = times("word ", 200);
    // The answer's size counts, not the input's: the QR row sends five characters and must still
    // pass 512 bytes. The base64 row repeats an unpadded group of eight, so its 800 characters
    // stay valid and decode to 600 bytes.
    const std::map<std::string, ClipboardContent> inputs = {
        {"html_to_markdown", ClipboardContent::plain("<p>" + words + "</p>")},
        {"markdown_to_html", ClipboardContent::plain("# " + words)},
        {"css_to_tailwind", ClipboardContent::plain(times(".btn {\n  color: red;\n  padding: 8px;\n  margin-top: 1rem;\n}\n", 40))},
        {"clean_text", ClipboardContent::plain(words)},
        {"paste_plain_text", ClipboardContent::plain(words)},
        {"background_removal", png_content()},
        {"tabular_to_chart", ClipboardContent::plain(csv)},
        {"screenshot_to_social", png_content()},
        {"html_to_jsx", ClipboardContent::plain("<div class=\"x\">" + words + "</div>")},
        {"json_to_yaml", ClipboardContent::plain(json_list)},
        {"yaml_to_json", ClipboardContent::plain(times("- a\n", 200))},
        {"json_to_toml", ClipboardContent::plain("{\"a\": \"" + words + "\"}")},
        {"csv_to_markdown", ClipboardContent::plain(csv)},
        {"csv_to_sql", ClipboardContent::plain(csv)},
        {"csv_to_json", ClipboardContent::plain(csv)},
        {"image_web_optimize", png_content()},
        {"bullets_to_actions", ClipboardContent::plain(times("- a\n", 200))},
        {"normalize_numbers", ClipboardContent::plain(times("1,000 ", 200))},
        {"phi_redactor", ClipboardContent::plain(words)},
        {"pii_redactor", ClipboardContent::plain(words)},
        {"thread_splitter", ClipboardContent::plain(words)},
        {"json_to_php", ClipboardContent::plain(json_list)},
        {"json_to_csharp", ClipboardContent::plain("{\"" + words + "\": 1}")},
        {"json_to_csv", ClipboardContent::plain(json_list)},
        {"base64_encode_text", ClipboardContent::plain(words)},
        {"base64_decode_text", ClipboardContent::plain(times("d29yZCB3", 100))},
        {"escape_string", ClipboardContent::plain(words)},
        {"unescape_string", ClipboardContent::plain(words)},
        {"text_to_qr", ClipboardContent::plain("hello")},
    };
    // Their answers come from a peer or a script, read under the smaller stream
    // cap, or from a QR code, which holds a few kilobytes at most.
    const std::set<std::string> elsewhere = {"custom_api", "ai_summarize", "ai_grammar", "ai_translate",
                                             "ai_rewrite", "ai_explain", "script_transform", "qr_to_text"};
    for (const auto& info : varnel::transforms::builtin_descriptors()) {
        if (elsewhere.contains(info.id)) continue;
        auto input = inputs.find(info.id);
        // A builtin added without a row ends the test here, so it cannot miss the cap check
        // unnoticed.
        ASSERT_NE(input, inputs.end()) << "no input for " << info.id;
        const auto& transform = transform_of(info.id);
        auto unlimited = transform.execute(input->second);
        ASSERT_TRUE(unlimited && unlimited->success) << info.id << ": " << failure_text(unlimited);
        // Lowered only after the unlimited run, and restored at the end of each pass so that the
        // next transform's first run has the normal cap again.
        ScopedOutputLimit limit(kLimit);
        // Growth past the cap throws OutputTooLarge; run_guarded turns that into a failed Result
        // which failure_text can read.
        auto capped = varnel::base::run_guarded([&] { return transform.execute(input->second); });
        // Only the end is compared, so other words may stand in front. A success gives the empty
        // text and fails here too.
        EXPECT_EQ(failure_text(capped).ends_with("exceeds 512 bytes"), true)
            << info.id << ": " << failure_text(capped);
    }
}

// The same two runs for the plugins' native handlers, which are called directly as functions.
// Their ids overlap with the builtins' but they are a separate table, so they need their own
// inputs.
TEST(OutputCap, EveryPluginHandlerStopsAtTheCap) {
    const std::string words = times("word ", 200);
    const std::map<std::string, std::string> inputs = {
        {"uppercase", words},
        {"lowercase", words},
        {"reverse", words},
        {"trim", words},
        {"base64_encode", words},
        {"base64_decode", times("d29yZCB3", 100)},
        {"html_to_jsx", "<div class=\"x\">" + words + "</div>"},
        {"json_to_yaml", "[" + times("1,", 200) + "1]"},
        {"yaml_to_json", times("- a\n", 200)},
        {"json_to_toml", "{\"a\": \"" + words + "\"}"},
        {"csv_to_markdown", "a,b\n" + times("alpha,1\n", 100)},
        {"csv_to_sql", "a,b\n" + times("alpha,1\n", 100)},
    };
    for (const auto& [id, handler] : varnel::plugins::native_handlers()) {
        if (id == "ai_summarize") continue;  // only ever refuses
        auto input = inputs.find(std::string(id));
        ASSERT_NE(input, inputs.end()) << "no input for " << id;
        auto content = ClipboardContent::plain(input->second);
        auto unlimited = handler(content);
        ASSERT_TRUE(unlimited && unlimited->success) << id << ": " << failure_text(unlimited);
        ScopedOutputLimit limit(kLimit);
        auto capped = varnel::base::run_guarded([&] { return handler(content); });
        EXPECT_EQ(failure_text(capped).ends_with("exceeds 512 bytes"), true) << id << ": " << failure_text(capped);
    }
}

// The text refuses growth past the cap before it takes the memory, and its
// buffer never grows past the cap either.
TEST(OutputCap, OutputTextRefusesGrowthPastTheCap) {
    // 60 + 40 fills the cap exactly, which is allowed. One more character would make 101, so it
    // throws and leaves the size at 100.
    ScopedOutputLimit limit(100);
    varnel::base::OutputText out;
    out.append(std::string(60, 'a'));
    out.append(40, 'b');
    EXPECT_EQ(out.size(), 100u);
    EXPECT_THROW(out.push_back('c'), varnel::base::OutputTooLarge);
    EXPECT_EQ(out.size(), 100u);
    std::string text = out.take();
    // Plain doubling from 60 would have reserved 120 for the second append, so this catches a
    // buffer that is not held to the cap.
    EXPECT_LE(text.capacity(), 100u);
    EXPECT_EQ(text, std::string(60, 'a') + std::string(40, 'b'));

    varnel::base::OutputText other;
    // Reserving beyond the cap does not throw, as it adds no text. The append of 101 characters
    // does, and none of them is kept.
    other.reserve(1'000'000);
    EXPECT_THROW(other.append(std::string(101, 'x')), varnel::base::OutputTooLarge);
    EXPECT_TRUE(other.empty());
    // 256 << 20 is 268,435,456 bytes, shown as 256 MiB. The lambda names its return type because a
    // body that only throws would deduce void.
    auto error = varnel::base::run_guarded([]() -> varnel::Result<int> { throw varnel::base::OutputTooLarge(256 << 20); });
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().display(), "Transform error: Output exceeds 256 MiB");
}

// Quoted bodies keep their first characters, not bytes: a multi-byte character is
// never cut, and the count is the same whatever the script.
TEST(QuotedBodies, FirstCharsCountsCharactersNotBytes) {
    using varnel::base::first_chars;
    // The accented e takes two bytes, so five characters are six bytes here; a cut at five bytes
    // would lose the o.
    EXPECT_EQ(first_chars("h\xC3\xA9llo w\xC3\xB6rld", 5), "h\xC3\xA9llo");
    EXPECT_EQ(first_chars("\xF0\x9F\x98\x80\xF0\x9F\x98\x81\xF0\x9F\x98\x82", 2), "\xF0\x9F\x98\x80\xF0\x9F\x98\x81");
    std::string long_text;
    for (int i = 0; i < 1500; ++i) long_text += "\xE2\x82\xAC";  // 1,500 euro signs, 4,500 bytes
    // Without a count the limit is 1,000 characters, so 500 of the 1,500 are dropped.
    auto kept = first_chars(long_text);
    EXPECT_EQ(kept.size(), 3000u);  // 1,000 characters of three bytes each
    EXPECT_EQ(first_chars("short \xC3\xA9"), "short \xC3\xA9");
}

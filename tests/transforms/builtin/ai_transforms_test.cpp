/*
 * Drives the five AI transforms against a local fake HTTP server and checks both ends: the prompts
 * in the request bodies and the outcome handed back. A transform is built by id around a holder,
 * which is either filled with a service pointed at the server or left empty on purpose. Failures
 * come in two shapes that the tests keep apart. A missing text or service gives an error in place
 * of a result, while a missing key, a short text or a refusal by the server gives a result whose
 * success is false.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <future>

#include "common/fake_http.h"
#include "run_builtin.h"
#include "transforms/builtin/ai.h"

using namespace varnel;
using namespace varnel::transforms;
using namespace varnel::transforms::builtin;
using varnel::testing::builtin_info;
using namespace std::chrono_literals;
using nlohmann::json;
using varnel::testing::FakeHttpServer;
using varnel::testing::SeenRequest;

namespace {

// Builds a chat completion answer with one choice. The doubled braces before "message" make
// choices an array holding one object, and dump() escapes whatever content holds.
std::string answer_with(const std::string& content) {
    return json{{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}}.dump();
}

// A holder filled with a service that talks to `base_url` with `key`.
struct Fixture {
    ai::AiServiceHolder holder;
    // The same service the holder gives to the transforms, kept so that a test can change the key
    // or read waiting() while requests run.
    ai::SharedAiService service;

    // A key of std::nullopt leaves the service without one, which gets a transform past the holder
    // check and stops it at the key check.
    explicit Fixture(const std::string& base_url, const std::optional<std::string>& key = "sk-test") {
        ai::ClientSettings settings;
        settings.base_url = base_url + "/v1";
        settings.timeouts = {2000ms, std::chrono::seconds(2)};
        service = ai::make_shared_service(std::string(ai::kDefaultModel), settings);
        // What write() returns lives until the end of this statement, so the access is given back
        // before any transform uses the service.
        service->write()->set_api_key(key);
        holder.set(service);
    }
};

// The last line takes every id not named above it, so a further AI transform needs its own line
// here or it is built as AiExplain.
std::unique_ptr<AiTransform> make(const std::string& id, const ai::AiServiceHolder& holder) {
    TransformInfo info = builtin_info(id);
    if (id == "ai_summarize") return std::make_unique<AiSummarize>(info, holder);
    if (id == "ai_grammar") return std::make_unique<AiGrammar>(info, holder);
    if (id == "ai_translate") return std::make_unique<AiTranslate>(info, holder);
    if (id == "ai_rewrite") return std::make_unique<AiRewrite>(info, holder);
    return std::make_unique<AiExplain>(info, holder);
}

// A body without "messages" gives null, whose size is 0, so a size check on it fails in place of
// an exception.
json messages_of(const SeenRequest& seen) { return json::parse(seen.body)["messages"]; }

// 63 bytes, above the 50 that ai_summarize asks for, so one text serves all five ids.
const std::string kLongText = "This text is long enough to be summarised by the model, surely.";

}  // namespace

TEST(AiTransforms, SendTheirPromptsVerbatim) {
    struct Case {
        std::string id;
        std::string type;
        std::string system;
        std::string user_head;
    };
    // The prompts are written out in full, not taken from the transforms, so a change of wording
    // there has to be made here as well.
    const std::vector<Case> cases = {
        {"ai_summarize", "AiSummarize",
         "You are a helpful assistant that summarizes text concisely. Provide a clear, brief summary that captures the "
         "key points. Do not include any preamble like 'Here is a summary' - just provide the summary directly.",
         "Summarize this text in 2-3 sentences:"},
        {"ai_grammar", "AiGrammar",
         "You are a helpful assistant that fixes grammar and spelling errors. Return ONLY the corrected text without "
         "any explanations or commentary. Preserve the original meaning and tone. Fix punctuation, capitalization, "
         "spelling, and grammar issues.",
         "Fix any grammar and spelling errors in this text:"},
        {"ai_translate", "AiTranslate",
         "You are a professional translator. Translate the text to Spanish. Return ONLY the translation without any "
         "explanations. Preserve the original meaning, tone, and formatting as much as possible.",
         "Translate this text to Spanish:"},
        {"ai_rewrite", "AiRewrite",
         "You are a helpful writing assistant. Rewrite the text to be more formal and professional. Return ONLY the "
         "rewritten text without any explanations. Preserve the core meaning while improving the style.",
         "Rewrite this text to be more formal and professional:"},
        {"ai_explain", "AiExplain",
         "You are a helpful assistant that explains complex concepts simply. Explain the text in plain language that "
         "anyone can understand. Break down technical terms and complex ideas. Be clear and educational without being "
         "condescending.",
         "Explain this text in simple terms:"},
    };
    // The newline at the end of the answer shows that the model's text is handed back untrimmed.
    FakeHttpServer server(FakeHttpServer::ok(answer_with("model says\n"), 200, "application/json"));
    Fixture fixture(server.base_url());
    const std::string text = "  " + kLongText + "\n";  // passed on untrimmed
    for (const auto& c : cases) {
        auto transform = make(c.id, fixture.holder);
        EXPECT_TRUE(transform->can_handle(ClipboardContent::plain("x")));
        auto result = transform->execute(ClipboardContent::plain(text));
        ASSERT_TRUE(result) << c.id;
        ASSERT_TRUE(result->success) << c.id << ": " << result->error.value_or("");
        EXPECT_EQ(result->content->text, "model says\n");
        EXPECT_EQ(result->content->content_type, ContentType::plain_text());
        EXPECT_FALSE(result->content->html);

        // The rounds share one server and run one after another, so the last request is the one
        // just sent.
        json messages = messages_of(server.requests().back());
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0], (json{{"role", "system"}, {"content", c.system}})) << c.id;
        // Heading, blank line, then the text as it came: for ai_explain "Explain this text in
        // simple terms:", two newlines, and the text with its two leading spaces.
        EXPECT_EQ(messages[1], (json{{"role", "user"}, {"content", c.user_head + "\n\n" + text}})) << c.id;
        // The type name at the front also shows that make chose the class meant for this id.
        EXPECT_TRUE(transform->debug().starts_with(c.type + " { info: TransformInfo { id: \"" + c.id + "\""))
            << transform->debug();
    }
}

// The limit counts bytes, not characters: 49 letters are refused and 50 are sent, and so are 17
// characters of three bytes each.
TEST(AiTransforms, SummaryNeedsFiftyBytes) {
    FakeHttpServer server(FakeHttpServer::ok(answer_with("short"), 200, "application/json"));
    Fixture fixture(server.base_url());
    auto summarize = make("ai_summarize", fixture.holder);
    std::string three_byte_chars;
    for (int i = 0; i < 17; ++i) three_byte_chars += "\xE2\x82\xAC";  // 17 x EURO SIGN = 51 bytes
    struct Case {
        std::string text;
        bool sent;
    };
    const std::vector<Case> cases = {
        {std::string(49, 'a'), false}, {"", false}, {std::string(50, 'a'), true}, {three_byte_chars, true}};
    // Compared after each case, which shows that a refused text never reaches the server: the
    // count goes 0, 0, 1, 2.
    std::size_t expected_requests = 0;
    for (const auto& c : cases) {
        auto result = summarize->execute(ClipboardContent::plain(c.text));
        ASSERT_TRUE(result);
        if (c.sent) {
            ++expected_requests;
            EXPECT_TRUE(result->success) << c.text.size();
        } else {
            EXPECT_FALSE(result->success);
            EXPECT_EQ(result->error,
                      "Transform error: Text is too short to summarize. Please provide more content.");
        }
        EXPECT_EQ(server.count(), expected_requests) << c.text.size();
    }
}

// Unlike ai_summarize, ai_grammar has no lower limit: an empty text is still sent, and the user
// message ends with the blank line after its heading.
TEST(AiTransforms, EmptyTextStillAsksTheOtherFour) {
    FakeHttpServer server(FakeHttpServer::ok(answer_with(""), 200, "application/json"));
    Fixture fixture(server.base_url());
    auto grammar = make("ai_grammar", fixture.holder);
    auto result = grammar->execute(ClipboardContent::plain(""));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->success);
    EXPECT_EQ(result->content->text, "");  // an empty answer is a success
    EXPECT_EQ(messages_of(server.requests()[0])[1]["content"], "Fix any grammar and spelling errors in this text:\n\n");
}

// Each step mends one fault and leaves the later ones standing, so the message tells which check
// came first. HTML alone with an empty holder reports the text, a text with the same holder
// reports the service, and a filled holder without a key reports the key.
TEST(AiTransforms, ChecksRunInOrderTextThenHolderThenKey) {
    FakeHttpServer server;
    ai::AiServiceHolder empty;
    auto html_only = ClipboardContent::with_html("<b>x</b>", std::nullopt);
    for (std::string id : {"ai_summarize", "ai_grammar", "ai_translate", "ai_rewrite", "ai_explain"}) {
        auto no_text = make(id, empty)->execute(html_only);
        ASSERT_FALSE(no_text);
        EXPECT_EQ(no_text.error().display(), "Transform error: No text content");

        auto no_service = make(id, empty)->execute(ClipboardContent::plain(kLongText));
        ASSERT_FALSE(no_service);
        EXPECT_EQ(no_service.error().display(), "Transform error: AI service not initialized");

        Fixture keyless(server.base_url(), std::nullopt);
        auto no_key = make(id, keyless.holder)->execute(ClipboardContent::plain(kLongText));
        // From here on the failure sits inside a result, unlike the two before it.
        ASSERT_TRUE(no_key) << id;
        EXPECT_FALSE(no_key->success);
        EXPECT_FALSE(no_key->content);
        EXPECT_EQ(no_key->error,
                  "Transform error: AI API key not configured. Please add your OpenAI API key in Settings.");
    }
    // Five ids with three calls each, and none of the fifteen sent a request.
    EXPECT_EQ(server.count(), 0u);
}

TEST(AiTransforms, ServiceFailuresBecomeFailedOutcomes) {
    // The body carries its own message, "Bad key", which the outcome replaces with a fixed text
    // about the settings.
    FakeHttpServer server(FakeHttpServer::ok(
        json{{"error", {{"message", "Bad key"}, {"type", "invalid_request_error"}, {"code", "invalid_api_key"}}}}.dump(),
        401, "application/json"));
    Fixture fixture(server.base_url());
    auto result = make("ai_explain", fixture.holder)->execute(ClipboardContent::plain("what is this"));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->success);
    // The status decides, though the service's text names neither "401" nor "Unauthorized".
    EXPECT_EQ(result->error, "Transform error: Invalid API key. Please check your OpenAI API key in Settings.");
}

// A key change waits for the request in flight, which finishes with the old key;
// a request that starts while the change waits runs after it, with the new key.
TEST(AiTransforms, KeyChangeWaitsForRunningRequests) {
    // The handler needs the server, which does not exist yet while its constructor takes the
    // lambda. The pointer is filled before the first request is sent.
    FakeHttpServer* self = nullptr;
    FakeHttpServer server([&self](const SeenRequest& seen, httplib::Response& res) {
        // Requests with the new key are not parked, so the second one is answered without another
        // release().
        if (seen.value("Authorization") == "Bearer old-key") self->park();
        // Echoing the header makes each result's text show which key its request carried.
        res.set_content(answer_with(seen.value("Authorization")), "application/json");
    });
    self = &server;
    Fixture fixture(server.base_url(), "old-key");
    auto explain = make("ai_explain", fixture.holder);

    auto first = std::async(std::launch::async, [&] { return explain->execute(ClipboardContent::plain("one")); });
    // The first request must have reached the server before the key changes; otherwise it could
    // carry new-key and never be parked.
    ASSERT_TRUE(server.wait_for(1));
    // Written by the changing thread and read here while that thread may still run, hence atomic.
    std::atomic<bool> changed{false};
    auto change = std::async(std::launch::async, [&] {
        fixture.service->write()->set_api_key("new-key");
        changed = true;
    });
    // Polls for about a second at most, 500 rounds of 2 ms, until the change is queued behind the
    // running request.
    for (int i = 0; i < 500 && fixture.service->waiting() < 1; ++i) std::this_thread::sleep_for(2ms);
    ASSERT_EQ(fixture.service->waiting(), 1u);
    // Started only once the change is waiting; any earlier, it could run ahead of the change with
    // the old key.
    auto second = std::async(std::launch::async, [&] { return explain->execute(ClipboardContent::plain("two")); });
    for (int i = 0; i < 500 && fixture.service->waiting() < 2; ++i) std::this_thread::sleep_for(2ms);
    ASSERT_EQ(fixture.service->waiting(), 2u);

    // Gives a change or second request that was let through too early time to show itself before
    // the checks below.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(changed);
    EXPECT_EQ(server.count(), 1u);
    // Has to come before first.get(), which would otherwise wait for a request that is still
    // parked.
    server.release();

    auto one = first.get();
    change.get();
    auto two = second.get();
    ASSERT_TRUE(one && one->success);
    ASSERT_TRUE(two && two->success);
    EXPECT_EQ(one->content->text, "Bearer old-key");
    EXPECT_EQ(two->content->text, "Bearer new-key");
}

// Style names match in any mix of capitals, and an unknown one such as "poetic" gets a general
// phrase, not an error. The formal phrase is the one ai_rewrite sends in the prompt test.
TEST(AiTransforms, RewritePhrases) {
    EXPECT_EQ(rewrite_phrase("FORMAL"), "more formal and professional");
    EXPECT_EQ(rewrite_phrase("casual"), "more casual and conversational");
    EXPECT_EQ(rewrite_phrase("Technical"), "more technical and precise");
    EXPECT_EQ(rewrite_phrase("poetic"), "clearer and better structured");
}

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>

#include "ai/service.h"
#include "common/fake_http.h"

using namespace varnel;
using namespace varnel::ai;
using namespace std::chrono_literals;
using nlohmann::json;
using varnel::testing::FakeHttpServer;
using varnel::testing::RefusingPort;
using varnel::testing::SeenRequest;

namespace {

ClientSettings settings_for(const std::string& base_url) {
    ClientSettings s;
    s.base_url = base_url + "/v1";
    s.backoff = {10ms, 1.5, 40ms, 0.5, 600ms};
    s.timeouts = {2000ms, std::chrono::seconds(1)};
    return s;
}

AiService service_for(const std::string& base_url, const std::optional<std::string>& key = "sk-test") {
    AiService service(std::string(kDefaultModel), settings_for(base_url));
    service.set_api_key(key);
    return service;
}

std::string answer_with(const json& content) {
    return json{{"id", "c1"},
                {"object", "chat.completion"},
                {"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}}}},
                {"usage", {{"total_tokens", 3}}}}
        .dump();
}

std::string error_body(const std::string& type, const std::string& message) {
    return json{{"error", {{"message", message}, {"type", type}, {"param", nullptr}, {"code", nullptr}}}}.dump();
}

std::string chat_error(const AiService& service) {
    auto answer = service.chat("sys", "usr");
    EXPECT_FALSE(answer);
    if (answer) return "<answered " + *answer + ">";
    EXPECT_EQ(answer.error().kind(), AppError::Kind::Transform);
    return answer.error().text();
}

}  // namespace

TEST(AiService, SendsOneChatRequestWithModelAndTwoMessages) {
    FakeHttpServer server(FakeHttpServer::ok(answer_with("  the answer\n"), 200, "application/json"));
    auto answer = service_for(server.base_url(), "sk-abc").chat("system text", "user \"text\"\n");
    ASSERT_TRUE(answer) << answer.error().display();
    EXPECT_EQ(*answer, "  the answer\n");

    ASSERT_EQ(server.count(), 1u);
    SeenRequest seen = server.requests()[0];
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, "/v1/chat/completions");
    EXPECT_EQ(seen.value("Authorization"), "Bearer sk-abc");
    EXPECT_EQ(seen.value("Content-Type"), "application/json");
    json expected = {{"model", "gpt-4o-mini"},
                     {"messages",
                      {{{"role", "system"}, {"content", "system text"}}, {{"role", "user"}, {"content", "user \"text\"\n"}}}}};
    EXPECT_EQ(json::parse(seen.body), expected);
}

TEST(AiService, WithoutAKeyNothingIsSent) {
    FakeHttpServer server;
    for (std::optional<std::string> key : {std::optional<std::string>(), std::optional<std::string>("")}) {
        AiService service = service_for(server.base_url(), key);
        EXPECT_FALSE(service.has_client());
        EXPECT_EQ(chat_error(service), "AI API key not configured. Please add your OpenAI API key in Settings.");
    }
    AiService service = service_for(server.base_url());
    EXPECT_TRUE(service.has_client());
    service.clear_api_key();
    EXPECT_FALSE(service.has_client());
    EXPECT_EQ(server.count(), 0u);
}

// Every class of answer, each with the user's message it ends in.
TEST(AiService, AnswerClassesAndTheirMessages) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string expected;  // the answer, or the error message prefixed with "error: "
    };
    const std::vector<Case> cases = {
        {"empty content", 200, answer_with(""), ""},
        {"no choices", 200, json{{"choices", json::array()}}.dump(), "error: No response from AI"},
        {"null content", 200, answer_with(nullptr), "error: No response from AI"},
        {"malformed JSON", 200, "{not json", "error: AI API error: failed to deserialize api response: "},
        {"choices not a list", 200, R"({"choices": 5})", "error: AI API error: failed to deserialize api response: "},
        {"401 error object", 401, error_body("invalid_request_error", "Incorrect API key provided"),
         "error: Invalid API key. Please check your OpenAI API key in Settings."},
        {"server error", 500, error_body("server_error", "The server had an error"),
         "error: AI API error: server_error: The server had an error"},
        {"gateway page", 502, "<html>Bad gateway</html>",
         "error: AI API error: failed to deserialize api response: "},
        {"no quota", 429,
         json{{"error", {{"message", "You exceeded your current quota"}, {"type", "insufficient_quota"},
                         {"code", "insufficient_quota"}}}}.dump(),
         "error: AI API error: insufficient_quota: You exceeded your current quota (code: insufficient_quota)"},
    };
    for (const auto& c : cases) {
        FakeHttpServer server(FakeHttpServer::ok(c.body, c.status, "application/json"));
        auto answer = service_for(server.base_url()).chat("s", "u");
        std::string got = answer ? *answer : "error: " + answer.error().text();
        if (answer || !c.expected.ends_with(": ")) {
            EXPECT_EQ(got, c.expected) << c.name;
        } else {
            EXPECT_TRUE(got.starts_with(c.expected)) << c.name << ": " << got;
        }
        if (!answer) {
            EXPECT_EQ(answer.error().kind(), AppError::Kind::Transform);
        }
        EXPECT_EQ(server.count(), 1u) << c.name;  // none of these is retried
    }
}

TEST(AiService, RateLimitedRequestsAreRetriedWithinTheBudget) {
    std::atomic<int> hits{0};
    FakeHttpServer flaky([&](const SeenRequest&, httplib::Response& res) {
        if (++hits == 1) {
            res.status = 429;
            res.set_content(error_body("requests", "rate limit reached"), "application/json");
        } else {
            res.set_content(answer_with("after retry"), "application/json");
        }
    });
    auto answer = service_for(flaky.base_url()).chat("s", "u");
    ASSERT_TRUE(answer) << answer.error().display();
    EXPECT_EQ(*answer, "after retry");
    EXPECT_EQ(flaky.count(), 2u);

    FakeHttpServer always(FakeHttpServer::ok(error_body("requests", "rate limit reached"), 429, "application/json"));
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(chat_error(service_for(always.base_url())), "Rate limited. Please try again in a moment.");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_GT(always.count(), 3u);
}

TEST(AiService, TransportFailuresAreNetworkErrors) {
    RefusingPort refused;
    EXPECT_EQ(chat_error(service_for(refused.base_url())), "Network error. Please check your internet connection.");

    FakeHttpServer* self = nullptr;
    FakeHttpServer hung([&self](const SeenRequest&, httplib::Response&) { self->park(); });
    self = &hung;
    EXPECT_EQ(chat_error(service_for(hung.base_url())), "Network error. Please check your internet connection.");
}

// The failure's kind and status decide; its text never does.
TEST(AiService, FailureMapping) {
    using Kind = base::http::Failure::Kind;
    const std::string key = "Invalid API key. Please check your OpenAI API key in Settings.";
    const std::string rate = "Rate limited. Please try again in a moment.";
    const std::string network = "Network error. Please check your internet connection.";
    struct Case {
        ChatFailure failure;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{Kind::Other, 401, false, "invalid_request_error: Incorrect API key (status 429)"}, key},
        {{Kind::Other, 429, false, "requests: Rate limit reached"}, rate},
        {{Kind::Other, 429, true, "insufficient_quota: no quota"}, "AI API error: insufficient_quota: no quota"},
        {{Kind::Connect, 0, false, "http error: connection failed: x"}, network},
        {{Kind::Timeout, 0, false, "http error: timeout: x"}, network},
        {{Kind::Timeout, 200, false, "http error: error reading response body: timeout: x"}, network},
        {{Kind::TooLarge, 200, false, "http error: big"}, "AI API error: http error: big"},
        {{Kind::Refused, 0, false, "http error: builder error: invalid URL"},
         "AI API error: http error: builder error: invalid URL"},
        {{Kind::Other, 400, false, "Unauthorized 401 rate limit timeout connection"},
         "AI API error: Unauthorized 401 rate limit timeout connection"},
        {{Kind::Other, 0, false, ""}, "AI API error: "},
    };
    for (const auto& c : cases) EXPECT_EQ(user_message_for_failure(c.failure), c.message) << c.failure.text;
}

TEST(AiService, ErrorObjectRendering) {
    struct Case {
        std::string body;
        std::string text;
    };
    const std::vector<Case> cases = {
        {R"({"error":{"message":"m","type":"t","param":"p","code":"c"}})", "t: m (param: p) (code: c)"},
        {R"({"error":{"message":"m","type":null,"param":null,"code":null}})", "m"},
        {R"({"error":{"message":"m","code":42}})", "m (code: 42)"},
        {R"({"error":{"type":"t"}})", "failed to deserialize api response: missing field `message`"},
        {R"({"detail":"x"})", "failed to deserialize api response: missing field `error`"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe_error_answer(c.body), c.text) << c.body;
}

TEST(AiServiceHolder, IsFilledOnceAndNeverReplaced) {
    AiServiceHolder holder;
    EXPECT_EQ(holder.get(), nullptr);
    auto first = make_shared_service();
    EXPECT_TRUE(holder.set(first));
    EXPECT_FALSE(holder.set(make_shared_service("other")));
    EXPECT_EQ(holder.get(), first);
    EXPECT_EQ(holder.get()->read()->model(), "gpt-4o-mini");
}

TEST(AiService, DebugFormHidesTheKey) {
    AiService service = service_for("http://127.0.0.1:9", "sk-very-secret");
    std::string debug = service.debug();
    EXPECT_EQ(debug.find("sk-very-secret"), std::string::npos) << debug;
    EXPECT_NE(debug.find("<redacted>"), std::string::npos) << debug;
    EXPECT_NE(debug.find("gpt-4o-mini"), std::string::npos);
}

// API keys never show in a log record, a debug form or an error text, even when
// a peer quotes them back or they are refused as header values.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ai/service.h"
#include "base/logging.h"
#include "common/fake_http.h"
#include "run_builtin.h"
#include "transforms/builtin/ai.h"
#include "transforms/builtin/custom_api.h"

using namespace varnel;
using namespace varnel::transforms;
using namespace varnel::transforms::builtin;
using varnel::testing::builtin_info;
using namespace std::chrono_literals;
using varnel::testing::FakeHttpServer;
using varnel::testing::RefusingPort;
using varnel::testing::SeenRequest;

namespace {

const std::string kKey = "sk-SECRET-7f3a9c1e";

// A peer that quotes every credential it receives back in its answer.
void echo_credentials(const SeenRequest& seen, httplib::Response& res) {
    std::string quoted = seen.value("Authorization") + " / " + seen.value("X-Api-Key");
    res.status = seen.path == "/server-error" ? 500 : 401;
    res.set_content(
        nlohmann::json{{"error", {{"message", "Incorrect API key provided: " + quoted}, {"type", "invalid_request_error"}}}}
            .dump(),
        "application/json");
}

std::string outcome_text(const Result<TransformResult>& result) {
    if (!result) return result.error().display() + "\n" + result.error().debug();
    std::string text = result->error.value_or("");
    if (result->content && result->content->text) text += *result->content->text;
    return text;
}

}  // namespace

TEST(Secrets, KeysNeverReachLogsDebugFormsOrErrors) {
    std::vector<std::string> texts;
    log::init("trace", log::ColorMode::Never);
    log::set_capture([&texts](const log::Record& record) { texts.push_back(record.target + " " + record.message); });
    log::info("varnel::test", "capture is live");

    FakeHttpServer echo(echo_credentials);
    RefusingPort refused;

    // The AI service: answers that quote the key, a refused connection, a key
    // that is not a valid header value.
    for (const std::string& key : {kKey, kKey + "\r\nX-Injected: 1"}) {
        for (const std::string& base : {echo.base_url(), echo.base_url() + "/server-error", refused.base_url()}) {
            ai::ClientSettings settings;
            settings.base_url = base;
            settings.timeouts = {2000ms, std::chrono::seconds(1)};
            ai::AiServiceHolder holder;
            auto service = ai::make_shared_service(std::string(ai::kDefaultModel), settings);
            service->write()->set_api_key(key);
            holder.set(service);
            texts.push_back(service->read()->debug());
            AiExplain explain(builtin_info("ai_explain"), holder);
            texts.push_back(outcome_text(explain.execute(ClipboardContent::plain("some text"))));
        }
    }

    // The custom API: the same peers, the key in its own header and in the extra headers.
    for (const std::string& key : {kKey, kKey + "\r\n"}) {
        for (const std::string& url : {echo.base_url() + "/api", echo.base_url() + "/server-error",
                                       refused.base_url() + "/api"}) {
            CustomApiConfig config;
            config.url = url;
            config.api_key_header = "X-Api-Key";
            config.api_key = key;
            config.headers = {{"Authorization", "Bearer " + key}};
            CustomApiTransform transform(builtin_info("custom_api"),
                                         std::make_shared<base::FairRwLocked<CustomApiConfig>>(config),
                                         base::http::Client({2000ms, std::chrono::seconds(1)}));
            texts.push_back(transform.debug());
            texts.push_back(config.debug());
            texts.push_back(outcome_text(transform.execute(ClipboardContent::plain("some text"))));
        }
    }
    log::set_capture(nullptr);
    log::init("info", log::ColorMode::Never);

    // The peer did receive the key: the texts below had every chance to carry it.
    ASSERT_GE(echo.count(), 4u);
    EXPECT_EQ(echo.requests()[0].value("Authorization"), "Bearer " + kKey);
    EXPECT_EQ(texts.front(), "varnel::test capture is live");
    for (const auto& text : texts) {
        EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    }
}

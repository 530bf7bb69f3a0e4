// The AI provider commands over the in-memory key store: keys only in the store,
// flags in the configuration, and the chat client given the OpenAI key alone.
#include <gtest/gtest.h>

#include "command_fixture.h"
#include "common/log_capture.h"

using varnel::commands::Answer;
using nlohmann::json;

namespace {

class AiCommands : public varnel::testing::CommandTest {
protected:
    varnel::testing::FakeKeyStore& keys() { return core_->keys; }
    bool service_has_client() {
        auto service = core_->holder.get();
        return service && service->read()->has_client();
    }
    std::string ai_config() { return call("get_ai_config").text; }
};

constexpr const char* kDefaults = R"({"default_provider":null,"enabled":false,"providers":{}})";

}  // namespace

TEST_F(AiCommands, StoringKeysFlagsProvidersAndOnlyOpenAiReachesTheClient) {
    EXPECT_EQ(call("get_ai_config"), Answer::json_text(kDefaults));
    varnel::testing::LogCapture log;

    // Another provider first: flagged and made the default, but never given to the
    // client, which speaks to OpenAI only.
    EXPECT_EQ(call("set_ai_api_key", {{"provider", "anthropic"}, {"apiKey", " sk-ant-secret "}}), Answer::null());
    EXPECT_EQ(keys().key("anthropic"), " sk-ant-secret ");  // stored as given, blanks kept
    EXPECT_FALSE(service_has_client());
    EXPECT_EQ(call("set_ai_api_key", {{"provider", "openai"}, {"apiKey", "sk-open-secret"}}), Answer::null());
    EXPECT_TRUE(service_has_client());
    EXPECT_EQ(ai_config(), R"({"default_provider":"anthropic","enabled":true,"providers":{)"
                           R"("anthropic":{"name":"anthropic","api_key_set":true,"model":null},)"
                           R"("openai":{"name":"openai","api_key_set":true,"model":null}}})");
    // The file holds the flags, never a key.
    EXPECT_EQ(config_text().find("secret"), std::string::npos);
    EXPECT_NE(config_text().find(R"("api_key_set": true)"), std::string::npos);

    // Clearing another provider leaves the OpenAI client working.
    EXPECT_EQ(call("clear_ai_api_key", {{"provider", "anthropic"}}), Answer::null());
    EXPECT_FALSE(keys().key("anthropic"));
    EXPECT_TRUE(service_has_client());
    EXPECT_EQ(call("clear_ai_api_key", {{"provider", "openai"}}), Answer::null());
    EXPECT_FALSE(service_has_client());
    // The default and the switch stay; only the flags go.
    EXPECT_EQ(ai_config(), R"({"default_provider":"anthropic","enabled":true,"providers":{)"
                           R"("anthropic":{"name":"anthropic","api_key_set":false,"model":null},)"
                           R"("openai":{"name":"openai","api_key_set":false,"model":null}}})");

    for (const auto& record : log.records()) {
        EXPECT_EQ(record.message.find("secret"), std::string::npos) << record.message;
    }
    EXPECT_TRUE(log.contains("Stored API key for provider 'openai' in keychain"));
    EXPECT_TRUE(log.contains(R"(Saving AI config: enabled=true, default_provider=Some("anthropic"), )"
                             R"(providers=["anthropic", "openai"])"));
    EXPECT_TRUE(log.contains("Updated AI service with new API key for provider: openai"));
    EXPECT_TRUE(log.contains("Cleared AI service API key for provider: openai"));
}

TEST_F(AiCommands, KeyKeepsTheModelRenamesTheEntryAndAnEmptyKeyLeavesNoClient) {
    ASSERT_EQ(call("set_ai_config", {{"config", {{"providers", {{"openai", {{"name", "Mine"}, {"model", "m1"}}}}}}}}),
              Answer::null());
    EXPECT_EQ(call("set_ai_api_key", {{"provider", "openai"}, {"apiKey", ""}}), Answer::null());
    EXPECT_EQ(ai_config(), R"({"default_provider":"openai","enabled":true,"providers":{)"
                           R"("openai":{"name":"openai","api_key_set":true,"model":"m1"}}})");
    EXPECT_FALSE(service_has_client());
    // Clearing a provider nobody knows still saves and answers null.
    EXPECT_EQ(call("clear_ai_api_key", {{"provider", "nobody"}}), Answer::null());
}

// set_ai_config replaces the whole record as read, both forms, nothing merged.
TEST_F(AiCommands, SetReplacesTheRecordWholeAndRefusesWrongTypes) {
    ASSERT_EQ(call("set_ai_api_key", {{"provider", "openai"}, {"apiKey", "k"}}), Answer::null());
    EXPECT_EQ(call("set_ai_config", {{"config", {{"enabled", true}, {"extra", 1}}}}), Answer::null());
    EXPECT_EQ(ai_config(), R"({"default_provider":null,"enabled":true,"providers":{}})");
    EXPECT_EQ(keys().key("openai"), "k");  // the store is not touched
    EXPECT_EQ(call("set_ai_config", {{"config", json::array({"p", false, {{"p", json::array({"P", true})}}})}}),
              Answer::null());
    EXPECT_EQ(ai_config(), R"({"default_provider":"p","enabled":false,"providers":{)"
                           R"("p":{"name":"P","api_key_set":true,"model":null}}})");

    const std::string before = config_text();
    for (const json& bad : {json{{"enabled", "yes"}}, json{{"providers", nullptr}},
                            json{{"providers", {{"p", {{"api_key_set", 1}}}}}}, json::array(), json("x")}) {
        auto answer = call("set_ai_config", {{"config", bad}});
        EXPECT_TRUE(!answer.ok && answer.text.starts_with("invalid args `config` for command `set_ai_config`: "))
            << bad << " " << answer.text;
    }
    EXPECT_EQ(config_text(), before);
}

TEST_F(AiCommands, StoreFailuresChangeNothingAndSaveFailuresAreAnswered) {
    keys().state().store_failure = "the collection is locked";
    const std::string before = ai_config();
    EXPECT_EQ(call("set_ai_api_key", {{"provider", "openai"}, {"apiKey", "k"}}),
              Answer::error("Config error: Failed to store API key: the collection is locked"));
    EXPECT_EQ(ai_config(), before);
    EXPECT_FALSE(service_has_client());
    keys().state().store_failure.reset();
    keys().state().delete_failure = "no answer";
    EXPECT_EQ(call("clear_ai_api_key", {{"provider", "openai"}}),
              Answer::error("Config error: Failed to delete API key: no answer"));

    keys().state().delete_failure.reset();
    break_saves();
    auto answer = call("set_ai_api_key", {{"provider", "openai"}, {"apiKey", "k"}});
    EXPECT_TRUE(!answer.ok && answer.text.starts_with("IO error: ")) << answer.text;
    // Stored, flagged in memory, but the service keeps what it had.
    EXPECT_EQ(keys().key("openai"), "k");
    EXPECT_FALSE(service_has_client());
    EXPECT_NE(ai_config().find(R"("api_key_set":true)"), std::string::npos);
    answer = call("set_ai_config", {{"config", json::object()}});
    EXPECT_TRUE(!answer.ok && answer.text.starts_with("IO error: ")) << answer.text;
}

// API keys: the credential store, the configuration's flags and the AI service's client.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "app_core/app_core.h"
#include "common/log_capture.h"
#include "core_fixture.h"

namespace fs = std::filesystem;
using namespace varnel;
using namespace varnel::testing;
using config::AiConfig;
using config::AiProviderConfig;

namespace {

bool has_client(StartedCore& core) { return core.holder.get()->read()->has_client(); }

void expect_no_key_in_logs(const LogCapture& logs, std::string_view key) {
    for (const auto& r : logs.records()) EXPECT_EQ(r.message.find(key), std::string::npos) << r.message;
}

}  // namespace

TEST(AppCoreAiKeys, OpenAiKeyIsStoredFlaggedAndGivenToTheService) {
    TempConfigHome home;
    StartedCore core;
    ASSERT_TRUE(core);
    LogCapture logs;
    ASSERT_TRUE(core->set_ai_api_key("openai", "sk-openai-1"));

    EXPECT_EQ(core.keys.key("openai"), "sk-openai-1");
    const AiConfig expected{"openai", true, {{"openai", AiProviderConfig{"openai", true, std::nullopt}}}};
    EXPECT_EQ(core->config_store->get_ai_config(), expected);
    EXPECT_EQ(saved_config(home).ai, expected);
    EXPECT_TRUE(has_client(core));
    EXPECT_EQ(logs.messages("varnel::commands"),
              (std::vector<std::string>{
                  "Stored API key for provider 'openai' in keychain",
                  R"(Saving AI config: enabled=true, default_provider=Some("openai"), providers=["openai"])",
                  "Updated AI service with new API key for provider: openai"}));
    expect_no_key_in_logs(logs, "sk-openai-1");

    // AI transforms may now be enabled.
    EXPECT_TRUE(core->set_transform_enabled("ai_explain", true));
}

TEST(AppCoreAiKeys, AnotherProvidersKeyNeverReachesTheClient) {
    TempConfigHome home;
    StartedCore core;
    ASSERT_TRUE(core);
    ASSERT_TRUE(core->config_store->set_ai_config(
        {"openai", false, {{"anthropic", AiProviderConfig{"Claude", false, "claude-x"}}}}));
    LogCapture logs;
    ASSERT_TRUE(core->set_ai_api_key("anthropic", " sk-ant "));

    EXPECT_EQ(core.keys.key("anthropic"), " sk-ant ");  // stored exactly as given
    // The default provider stays; the entry keeps its model and takes the id as name.
    const AiConfig expected{"openai", true, {{"anthropic", AiProviderConfig{"anthropic", true, "claude-x"}}}};
    EXPECT_EQ(core->config_store->get_ai_config(), expected);
    EXPECT_EQ(saved_config(home).ai, expected);
    EXPECT_FALSE(has_client(core));
    EXPECT_EQ(logs.messages("varnel::commands"),
              (std::vector<std::string>{
                  "Stored API key for provider 'anthropic' in keychain",
                  R"(Saving AI config: enabled=true, default_provider=Some("openai"), providers=["anthropic"])"}));

    // With an OpenAI client in place, another provider's key leaves it as it is,
    // and clearing another provider's key does not remove it.
    ASSERT_TRUE(core->set_ai_api_key("openai", "sk-openai"));
    ASSERT_TRUE(has_client(core));
    ASSERT_TRUE(core->set_ai_api_key("anthropic", "sk-ant-2"));
    EXPECT_TRUE(has_client(core));
    ASSERT_TRUE(core->clear_ai_api_key("anthropic"));
    EXPECT_TRUE(has_client(core));
    EXPECT_EQ(core.keys.key("anthropic"), std::nullopt);
    EXPECT_FALSE(core->config_store->get_ai_config().providers.at("anthropic").api_key_set);
}

TEST(AppCoreAiKeys, AnEmptyKeyIsFlaggedButGivesNoClient) {
    TempConfigHome home;
    StartedCore core;
    ASSERT_TRUE(core);
    ASSERT_TRUE(core->set_ai_api_key("openai", "sk-first"));
    ASSERT_TRUE(core->set_ai_api_key("openai", ""));
    EXPECT_EQ(core.keys.key("openai"), "");
    EXPECT_TRUE(core->config_store->get_ai_config().providers.at("openai").api_key_set);
    EXPECT_TRUE(core->config_store->get_ai_config().enabled);
    EXPECT_FALSE(has_client(core));
}

TEST(AppCoreAiKeys, ClearingUnflagsTheProviderAndRemovesTheOpenAiClient) {
    TempConfigHome home;
    StartedCore core;
    ASSERT_TRUE(core);
    ASSERT_TRUE(core->set_ai_api_key("openai", "sk-openai"));
    LogCapture logs;
    ASSERT_TRUE(core->clear_ai_api_key("openai"));
    EXPECT_EQ(core.keys.key("openai"), std::nullopt);
    // Default provider and the switch stay.
    const AiConfig expected{"openai", true, {{"openai", AiProviderConfig{"openai", false, std::nullopt}}}};
    EXPECT_EQ(core->config_store->get_ai_config(), expected);
    EXPECT_EQ(saved_config(home).ai, expected);
    EXPECT_FALSE(has_client(core));
    EXPECT_EQ(logs.messages("varnel::commands"),
              std::vector<std::string>{"Cleared AI service API key for provider: openai"});

    // A provider with neither key nor entry: the file is still written, unchanged.
    fs::remove(home.config_dir() / "config.json");
    ASSERT_TRUE(core->clear_ai_api_key("mistral"));
    EXPECT_EQ(saved_config(home).ai, expected);
}

TEST(AppCoreAiKeys, CredentialStoreFailuresChangeNothing) {
    TempConfigHome home;
    StartedCore core;
    ASSERT_TRUE(core);
    ASSERT_TRUE(core->set_ai_api_key("openai", "sk-openai"));
    const auto file = read_file(home.config_dir() / "config.json");
    const auto ai = core->config_store->get_ai_config();

    core.keys.state().store_failure = "locked";
    auto stored = core->set_ai_api_key("openai", "sk-new");
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().display(), "Config error: Failed to store API key: locked");
    core.keys.state().delete_failure = "locked";
    auto cleared = core->clear_ai_api_key("openai");
    ASSERT_FALSE(cleared);
    EXPECT_EQ(cleared.error().display(), "Config error: Failed to delete API key: locked");

    EXPECT_EQ(core->config_store->get_ai_config(), ai);
    EXPECT_EQ(read_file(home.config_dir() / "config.json"), file);
    EXPECT_EQ(core.keys.key("openai"), "sk-openai");
    EXPECT_TRUE(has_client(core));
}

TEST(AppCoreAiKeys, ASaveFailureLeavesTheServiceAsItWas) {
    TempConfigHome home;
    StartedCore core;
    ASSERT_TRUE(core);
    fs::remove(home.config_dir() / "config.json");
    fs::create_directory(home.config_dir() / "config.json");
    auto stored = core->set_ai_api_key("openai", "sk-openai");
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().kind(), AppError::Kind::Io);
    EXPECT_EQ(core.keys.key("openai"), "sk-openai");                                 // the key stays stored
    EXPECT_TRUE(core->config_store->get_ai_config().providers.at("openai").api_key_set);  // memory has the flag
    EXPECT_FALSE(has_client(core));
}

// Key operations for many providers at once, beside changes of other settings:
// each read-modify-write sees the one before it.
TEST(AppCoreAiKeys, ConcurrentKeyChangesLoseNoUpdate) {
    TempConfigHome home;
    StartedCore core;
    ASSERT_TRUE(core);
    constexpr int kProviders = 12;
    std::vector<std::thread> threads;
    for (int i = 0; i < kProviders; ++i) {
        threads.emplace_back([&, i] {
            std::string provider = "p" + std::to_string(i);
            EXPECT_TRUE(core->set_ai_api_key(provider, "k" + std::to_string(i)));
            if (i % 3 == 0) {
                EXPECT_TRUE(core->clear_ai_api_key(provider));
            }
            EXPECT_TRUE(core->set_transform_enabled("csv_to_json", i % 2 == 0));
        });
    }
    for (auto& t : threads) t.join();
    auto saved = saved_config(home);
    EXPECT_EQ(saved, core->config_store->get_config());
    ASSERT_EQ(saved.ai.providers.size(), static_cast<std::size_t>(kProviders));
    for (int i = 0; i < kProviders; ++i) {
        EXPECT_EQ(saved.ai.providers.at("p" + std::to_string(i)).api_key_set, i % 3 != 0) << i;
    }
    EXPECT_TRUE(saved.ai.enabled);
    EXPECT_TRUE(saved.ai.default_provider.has_value());
}

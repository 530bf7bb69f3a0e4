// Start-up and key changes against the real credential store. ctest runs these
// inside tests/keychain/run_with_secret_service.sh; run directly they skip.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app_core/app_core.h"
#include "common/log_capture.h"
#include "core_fixture.h"
#include "keychain/keychain.h"

using namespace varnel;
using namespace varnel::testing;

namespace {

// Runs core start-up and AI key changes against the real keychain, in a mode named by an
// environment variable: with a working credential store, or with none. Each test first skips
// unless its mode matches, then writes a config that flags an openai key, starts a core with its
// own AI holder and asks that holder for a client. The skip has to come before any keychain call,
// because the first test stores and deletes the openai entry in whatever store it reaches.
bool on_bus(std::string_view mode) {
    const char* actual = std::getenv("VARNEL_KEYCHAIN_TEST_BUS");
    return actual && mode == actual;
}
#define REQUIRE_BUS(mode) \
    if (!on_bus(mode)) GTEST_SKIP() << "run through tests/keychain/run_with_secret_service.sh " mode

constexpr std::string_view kFlaggedOpenAi =
    R"({"ai": {"enabled": true, "default_provider": "openai", "providers": {"openai": {"api_key_set": true}}}})";

// Start-up with the real credential store and a private AI holder.
Result<std::shared_ptr<app_core::AppCore>> start(ai::AiServiceHolder& holder) {
    // The key callbacks stay as CoreServices makes them, whereas FakeKeyStore::services replaces
    // all three. Only the holder is swapped, so that the test can look into it.
    app_core::CoreServices services;
    services.ai_holder = &holder;
    return app_core::AppCore::create(services);
}

// An empty holder counts as having no client; it is tested first because read() is called through
// the pointer.
bool has_client(const ai::AiServiceHolder& holder) { return holder.get() && holder.get()->read()->has_client(); }

}  // namespace

TEST(AppCoreKeyring, AStoredOpenAiKeyGivesTheServiceAClient) {
    REQUIRE_BUS("keyring");
    TempConfigHome home;
    home.write("config.json", kFlaggedOpenAi);
    ASSERT_TRUE(keychain::store_api_key("openai", "sk-from-keyring"));
    {
        ai::AiServiceHolder holder;
        auto core = start(holder);
        ASSERT_TRUE(core) << core.error().display();
        EXPECT_TRUE(has_client(holder));

        ASSERT_TRUE((*core)->clear_ai_api_key("openai"));
        EXPECT_EQ(keychain::get_api_key("openai").value(), std::nullopt);
        EXPECT_FALSE(has_client(holder));
        ASSERT_TRUE((*core)->set_ai_api_key("openai", "sk-second"));
        EXPECT_EQ(keychain::get_api_key("openai").value(), "sk-second");
        EXPECT_TRUE(has_client(holder));
    }
    // The next start finds the key that the last change stored.
    ai::AiServiceHolder holder;
    auto core = start(holder);
    ASSERT_TRUE(core) << core.error().display();
    EXPECT_TRUE(has_client(holder));
    // The key lives in the credential store and outlasts both cores, so the test removes it
    // itself.
    EXPECT_TRUE(keychain::delete_api_key("openai"));
}

TEST(AppCoreNoKeyring, StartUpGoesOnWithoutACredentialStore) {
    REQUIRE_BUS("no-service");
    TempConfigHome home;
    home.write("config.json", kFlaggedOpenAi);
    LogCapture logs;
    ai::AiServiceHolder holder;
    auto core = start(holder);
    ASSERT_TRUE(core) << core.error().display();
    EXPECT_FALSE(has_client(holder));
    auto lines = logs.messages("varnel::app_core");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(lines[1].starts_with("Failed to load OpenAI API key from keychain: Config error: ")) << lines[1];
    // The text says configured although the holder has no client: the flag in config.json is set,
    // but no key could be read.
    EXPECT_EQ(lines[2], "AI service initialized (configured: true)");

    // Without a store a key is refused and nothing changes.
    const auto ai = (*core)->config_store->get_ai_config();
    auto stored = (*core)->set_ai_api_key("openai", "sk-nowhere");
    ASSERT_FALSE(stored);
    EXPECT_TRUE(stored.error().display().starts_with("Config error: ")) << stored.error().display();
    EXPECT_EQ((*core)->config_store->get_ai_config(), ai);
    EXPECT_FALSE(has_client(holder));
}

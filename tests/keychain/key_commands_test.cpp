// The AI key commands on the real Secret Service (gnome-keyring on a private bus):
// the key goes to the store and nowhere else, neither the file nor a log line nor
// an error text.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "app_core/app_core.h"
#include "commands/router.h"
#include "common/desktop_fake.h"
#include "common/files.h"
#include "common/log_capture.h"
#include "common/temp_config.h"
#include "keychain/keychain.h"

using varnel::commands::Answer;
namespace vt = varnel::testing;

namespace {

// An unset variable counts as no match. The null check must come first, since comparing a
// string_view with a null pointer is undefined.
bool on_bus(std::string_view mode) {
    const char* actual = std::getenv("VARNEL_KEYCHAIN_TEST_BUS");
    return actual && mode == actual;
}

// Distinctive enough that finding it in a log line, an answer or the config file can only mean the
// key got there.
constexpr std::string_view kKey = "sk-commands-7f3a91c2";

// A whole core and router over a temporary config directory, with a fake desktop. Member order
// matters: the directory exists before the constructor body creates the core, and destruction runs
// in reverse, so the router goes first and the holder outlives the core's own reference, having
// been handed over by address.
class KeyCommandsFixture {
public:
    KeyCommandsFixture() {
        varnel::app_core::CoreServices services;  // the real credential store
        services.ai_holder = &holder;
        auto created = varnel::app_core::AppCore::create(services);
        // A constructor cannot return an error, so a core that fails to start ends the test with
        // an exception carrying the reason.
        if (!created) throw std::runtime_error(created.error().display());
        core = *created;
        router = std::make_unique<varnel::commands::CommandRouter>(
            varnel::commands::CommandContext{core, std::make_shared<vt::FakeDesktop>(), &tasks});
    }
    // Turns the router's callback into a plain return value. The callback shares ownership of the
    // promise, so an answer arriving after the wait has ended still finds a live object.
    Answer call(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
        auto answered = std::make_shared<std::promise<Answer>>();
        auto answer = answered->get_future();
        router->route(varnel::commands::Invocation(command, std::move(args),
                                                   [answered](Answer a) { answered->set_value(std::move(a)); }));
        // A command that never answers becomes an error answer after a minute, so the comparison
        // in the test fails instead of hanging.
        if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return Answer::error("<no answer>");
        return answer.get();
    }
    std::string config_text() const { return vt::read_file(home.config_dir() / "config.json"); }
    // An empty holder counts as having no client.
    bool has_client() const { return holder.get() && holder.get()->read()->has_client(); }

    vt::TempConfigHome home;
    varnel::ai::AiServiceHolder holder;
    std::shared_ptr<varnel::app_core::AppCore> core;
    varnel::base::TaskRunner tasks;
    std::unique_ptr<varnel::commands::CommandRouter> router;
};

void expect_no_key_in(const vt::LogCapture& log) {
    for (const auto& record : log.records()) EXPECT_EQ(record.message.find(kKey), std::string::npos) << record.message;
}

}  // namespace

TEST(KeyCommands, StoreReadBackAndClearOnTheSecretService) {
    // The skip leaves the test at once, so it has to stand before anything that could reach a
    // credential store.
    if (!on_bus("keyring")) GTEST_SKIP() << "run through tests/keychain/run_with_secret_service.sh keyring";
    // Created before the fixture, so that what the core logs while starting is searched for the
    // key too.
    vt::LogCapture log("trace");
    KeyCommandsFixture app;
    ASSERT_EQ(app.call("set_ai_api_key", {{"provider", "openai"}, {"apiKey", kKey}}), Answer::null());
    // Reads the store directly, not through the router, to prove that the key really arrived
    // there.
    auto stored = varnel::keychain::get_api_key("openai");
    ASSERT_TRUE(stored) << stored.error().display();
    EXPECT_EQ(*stored, std::optional<std::string>(kKey));
    EXPECT_TRUE(app.has_client());
    // The page learns only that a key is set. The text is compared whole, so an added field
    // holding the key would fail here.
    EXPECT_EQ(app.call("get_ai_config"),
              Answer::json_text(R"({"default_provider":"openai","enabled":true,"providers":{)"
                                R"("openai":{"name":"openai","api_key_set":true,"model":null}}})"));
    EXPECT_EQ(app.config_text().find(kKey), std::string::npos);
    EXPECT_TRUE(log.contains("Stored API key for provider: openai"));

    ASSERT_EQ(app.call("clear_ai_api_key", {{"provider", "openai"}}), Answer::null());
    auto gone = varnel::keychain::get_api_key("openai");
    ASSERT_TRUE(gone) << gone.error().display();
    EXPECT_EQ(*gone, std::nullopt);
    // Clearing must also take away the running client, which would otherwise go on using the
    // deleted key.
    EXPECT_FALSE(app.has_client());
    EXPECT_TRUE(log.contains("Deleted API key for provider: openai"));
    // None stored any more: still answered null, and nothing is logged as deleted.
    std::size_t before = log.records().size();
    // The first clear has already logged "Deleted", so only records from index "before" onwards
    // are searched.
    ASSERT_EQ(app.call("clear_ai_api_key", {{"provider", "openai"}}), Answer::null());
    for (std::size_t i = before; i < log.records().size(); ++i) {
        EXPECT_EQ(log.records()[i].message.find("Deleted"), std::string::npos);
    }
    expect_no_key_in(log);
}

TEST(KeychainNoService, KeyCommandsFailAndChangeNothing) {
    if (!on_bus("no-service")) GTEST_SKIP() << "run through tests/keychain/run_with_secret_service.sh no-service";
    vt::LogCapture log("trace");
    KeyCommandsFixture app;
    // Both states are taken before the commands run and compared afterwards, to show that a failed
    // store or clear leaves no half-made change.
    const std::string config = app.config_text();
    const std::string ai = app.call("get_ai_config").text;
    for (const auto& [command, args] :
         {std::pair{"set_ai_api_key", nlohmann::json{{"provider", "openai"}, {"apiKey", kKey}}},
          std::pair{"clear_ai_api_key", nlohmann::json{{"provider", "openai"}}}}) {
        auto answer = app.call(command, args);
        // The failure has to reach the caller as an error answer; a success here would hide that
        // the key was not saved.
        EXPECT_TRUE(!answer.ok && answer.text.starts_with("Config error: ")) << answer.text;
        EXPECT_EQ(answer.text.find(kKey), std::string::npos);
    }
    EXPECT_EQ(app.call("get_ai_config").text, ai);
    EXPECT_EQ(app.config_text(), config);
    EXPECT_FALSE(app.has_client());
    expect_no_key_in(log);
}

/*
 * Stores, reads and deletes API keys in a real Secret Service, and checks the failures when there
 * is none. Each test first asks for the bus it needs, so one run executes either the "keyring"
 * tests or the "no-service" test and skips the rest. Log records are captured and compared
 * exactly, which shows both what is reported and that no key is in it. The keyring tests share one
 * store, so each uses its own provider names and deletes what it stored.
 */
#include "keychain/keychain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "common/run_tool.h"
#include "keychain/identity.h"

namespace keychain = varnel::keychain;
namespace vlog = varnel::log;
using varnel::AppError;

namespace {

// Which bus tests/keychain/run_with_secret_service.sh gave this process, if any.
// Outside the wrapper the tests skip rather than touch the user's own keyring.
bool on_bus(std::string_view mode) {
    // Returns false when the variable is unset, so a plain run of the program matches no mode.
    const char* actual = std::getenv("VARNEL_KEYCHAIN_TEST_BUS");
    return actual && mode == actual;
}
// GTEST_SKIP returns from the enclosing function, so this must be used in the test body itself and
// not in a helper. The mode must be a string literal, because it is joined to the message by
// literal concatenation.
#define REQUIRE_BUS(mode) \
    if (!on_bus(mode)) GTEST_SKIP() << "run through tests/keychain/run_with_secret_service.sh " mode

// Every log record written while it lives, at every level.
class LogCapture {
public:
    // The hook keeps a pointer to this object, which is why the destructor removes it before the
    // mutex and the records go away.
    LogCapture() {
        vlog::init("trace", vlog::ColorMode::Never);
        vlog::set_capture([this](const vlog::Record& r) {
            // The mutex covers records arriving on one thread while another collects them.
            std::lock_guard g(mutex_);
            records_.push_back(r);
        });
    }
    ~LogCapture() { vlog::set_capture(nullptr); }

    // Hands out the messages since the previous call and forgets them, so each check covers only
    // the steps just before it. A record from another target or at another level than Info fails
    // the test here.
    std::vector<std::string> messages() {
        std::lock_guard g(mutex_);
        std::vector<std::string> out;
        for (const auto& r : records_) {
            EXPECT_EQ(r.target, "varnel::keychain");
            EXPECT_EQ(r.level, vlog::Level::Info);
            out.push_back(r.message);
        }
        records_.clear();
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<vlog::Record> records_;
};

using Messages = std::vector<std::string>;

// A failed read and a missing key both give nullopt, but the failed read has already failed the
// test. The error is evaluated only when the check fails, so it is not touched on success.
std::optional<std::string> read_key(std::string_view provider) {
    auto key = keychain::get_api_key(provider);
    EXPECT_TRUE(key) << provider << ": " << key.error().display();
    return key ? *key : std::nullopt;
}

}  // namespace

TEST(KeychainEntry, NamedForTheApplication) {
    REQUIRE_BUS("keyring");
    // sizeof counts the terminating zero, hence the minus one: "io.varnel.desktop" has 17
    // characters.
    static_assert(sizeof(keychain::kAppIdentifier) - 1 == 17);
    auto e = keychain::entry("api_key_openai");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->service(), "io.varnel.desktop");
    EXPECT_EQ(e->user(), "api_key_openai");
}

TEST(KeychainStore, KeyRoundTrip) {
    REQUIRE_BUS("keyring");
    LogCapture log;
    const std::string first = "sk-first-7f3c9a", second = "sk-second-b81e20";

    EXPECT_EQ(read_key("roundtrip"), std::nullopt);
    ASSERT_TRUE(keychain::delete_api_key("roundtrip"));  // never stored: succeeds quietly
    EXPECT_EQ(log.messages(), Messages{});

    ASSERT_TRUE(keychain::store_api_key("roundtrip", first));
    EXPECT_EQ(read_key("roundtrip"), first);
    // Storing again under the same provider replaces the key and is logged like the first time.
    ASSERT_TRUE(keychain::store_api_key("roundtrip", second));
    EXPECT_EQ(read_key("roundtrip"), second);
    EXPECT_EQ(log.messages(),
              (Messages{"Stored API key for provider: roundtrip", "Stored API key for provider: roundtrip"}));

    ASSERT_TRUE(keychain::delete_api_key("roundtrip"));
    EXPECT_EQ(read_key("roundtrip"), std::nullopt);
    ASSERT_TRUE(keychain::delete_api_key("roundtrip"));
    // Two deletes but one message: the second found nothing and stays silent.
    EXPECT_EQ(log.messages(), Messages{"Deleted API key for provider: roundtrip"});
}

TEST(KeychainStore, ProviderNamesAreTakenExactly) {
    REQUIRE_BUS("keyring");
    ASSERT_TRUE(keychain::store_api_key("OpenAI", "sk-upper"));
    ASSERT_TRUE(keychain::store_api_key("openai", "sk-lower"));
    EXPECT_EQ(read_key("OpenAI"), "sk-upper");
    EXPECT_EQ(read_key("openai"), "sk-lower");
    // The leading space is part of the name, so this is a different entry and not a trimmed match.
    EXPECT_EQ(read_key(" openai"), std::nullopt);
    ASSERT_TRUE(keychain::delete_api_key("OpenAI"));
    EXPECT_EQ(read_key("OpenAI"), std::nullopt);
    EXPECT_EQ(read_key("openai"), "sk-lower");

    // The entry is where other tools look for it: service and user name.
    auto seen = varnel::testing::run_program(
        {"/usr/bin/env", "secret-tool", "lookup", "service", "io.varnel.desktop", "username", "api_key_openai"}, "");
    EXPECT_EQ(seen.status, 0) << seen.err;
    // Compared exactly, so a newline added to the stored key would be noticed.
    EXPECT_EQ(seen.out, "sk-lower");
    ASSERT_TRUE(keychain::delete_api_key("openai"));
}

TEST(KeychainStore, KeysAreStoredUnchanged) {
    REQUIRE_BUS("keyring");
    // Empty, padded, characters of two, three and four UTF-8 bytes, an embedded zero, and a long
    // key. The one with the zero needs its length of 12 (6 + 1 + 5), or it would end at "before".
    const std::vector<std::string> keys = {
        "", " sk-padded \n", "sk-\u00e9\u4e2d\U0001F511", std::string("before\0after", 12), std::string(4096, 'k'),
    };
    for (const auto& key : keys) {
        ASSERT_TRUE(keychain::store_api_key("exact", key)) << key.size();
        // An empty key must come back as an empty string, which differs from nullopt for no key.
        // Each later key overwrites the one before it.
        EXPECT_EQ(read_key("exact"), key) << key.size();
    }
    ASSERT_TRUE(keychain::delete_api_key("exact"));
}

TEST(KeychainStore, NamesTheStoreCannotHoldAreRefused) {
    REQUIRE_BUS("keyring");
    LogCapture log;
    // The first name has a zero after "open" and is 7 bytes long; the second ends in 0xFF, a byte
    // that does not occur in UTF-8.
    for (std::string provider : {std::string("open\0ai", 7), std::string("open\xFF")}) {
        auto got = keychain::get_api_key(provider);
        auto stored = keychain::store_api_key(provider, "sk-refused");
        auto deleted = keychain::delete_api_key(provider);
        // An operation that succeeded gives a null pointer, so the check below fails before
        // anything is dereferenced.
        for (const AppError* error : {got ? nullptr : &got.error(), stored ? nullptr : &stored.error(),
                                      deleted ? nullptr : &deleted.error()}) {
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->kind(), AppError::Kind::Config);
            EXPECT_TRUE(error->display().starts_with("Config error: Keychain error: the entry name "))
                << error->display();
        }
    }
    // The cut-short name was not used instead.
    EXPECT_EQ(read_key("open"), std::nullopt);
    // A key that is not UTF-8 text is refused before it reaches the store.
    auto bad_key = keychain::store_api_key("open", "sk-\xC3");
    // 0xC3 announces a two-byte character, but no second byte follows.
    ASSERT_FALSE(bad_key);
    EXPECT_EQ(bad_key.error().display(), "Config error: Failed to store API key: the secret is not valid UTF-8 text");
    EXPECT_EQ(log.messages(), Messages{});
}

TEST(KeychainStore, ThreadsUseTheirOwnEntries) {
    REQUIRE_BUS("keyring");
    std::vector<std::thread> threads;
    // One counter for each thread, so they need no lock.
    std::vector<int> matched(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const std::string provider = "thread" + std::to_string(t);
            for (int i = 0; i < 5; ++i) {
                const std::string key = "sk-" + provider + "-" + std::to_string(i);
                // Counts a pass only when the store succeeded and the key read back is the one
                // just written; another thread's key would leave the counter below 5.
                if (keychain::store_api_key(provider, key) && keychain::get_api_key(provider) == key) ++matched[t];
            }
            (void)keychain::delete_api_key(provider);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(matched, (std::vector<int>{5, 5, 5, 5}));
}

// No Secret Service on the bus: no operation falls back anywhere, each fails with
// its own prefix and the store's reason, and nothing is logged.
TEST(KeychainNoService, EveryOperationFails) {
    REQUIRE_BUS("no-service");
    LogCapture log;
    const std::string key = "sk-never-written-5d2e";
    auto got = keychain::get_api_key("openai");
    auto stored = keychain::store_api_key("openai", key);
    auto deleted = keychain::delete_api_key("openai");
    ASSERT_FALSE(got);
    ASSERT_FALSE(stored);
    ASSERT_FALSE(deleted);
    // Built only after the three assertions, since error() may be used only on a failed result.
    // The pointers stay valid because the results live to the end of the test.
    const std::vector<std::pair<const AppError*, std::string>> expected = {
        {&got.error(), "Config error: Failed to get API key: "},
        {&stored.error(), "Config error: Failed to store API key: "},
        {&deleted.error(), "Config error: Failed to delete API key: "},
    };
    for (const auto& [error, prefix] : expected) {
        EXPECT_EQ(error->kind(), AppError::Kind::Config);
        EXPECT_TRUE(error->display().starts_with(prefix)) << error->display();
        // Anything beyond the prefix is the underlying reason, whose wording is not fixed here.
        EXPECT_GT(error->display().size(), prefix.size()) << "the store's reason is missing";
        EXPECT_EQ(error->display().find(key), std::string::npos);
        // The debug form is searched too, as it may show more than the display form.
        EXPECT_EQ(error->debug().find(key), std::string::npos);
    }
    EXPECT_EQ(log.messages(), Messages{});
}

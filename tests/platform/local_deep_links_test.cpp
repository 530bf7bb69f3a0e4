/*
 * Checks how a later start of the program hands its varnel: URLs to the instance already running.
 * The first instance lives in this process, claimed on a temporary folder, and the second is this
 * same test binary run as a child, whose exit status tells how its claim ended. URLs travel as one
 * JSON array per start and reach the callback given to listen from the event loop, so the tests
 * poll for them.
 */
#include "backends/local_deep_links.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLocalSocket>
#include <QLockFile>
#include <fstream>

#include "common/run_tool.h"
#include "desktop_test_support.h"

using namespace varnel::platform;
using namespace varnel::testing;

namespace {

// Throws unless the claim makes this process the running instance, so a test cannot go on with the
// wrong role.
std::unique_ptr<LocalDeepLinks> claim_first(const std::filesystem::path& dir, std::vector<std::string> urls = {}) {
    auto claim = LocalDeepLinks::claim(dir, std::move(urls));
    if (!claim) throw std::runtime_error(claim.error());
    auto* first = std::get_if<std::unique_ptr<LocalDeepLinks>>(&*claim);
    if (first == nullptr) throw std::runtime_error("another instance answered");
    return std::move(*first);
}

// Starts this test program as a second instance with the given URLs.
ToolRun second_instance(const std::filesystem::path& dir, const std::vector<std::string>& urls) {
    std::vector<std::string> argv{self_path(), "--deep-link-client", dir.string()};
    argv.insert(argv.end(), urls.begin(), urls.end());
    ToolRun run;
    // The child is waited for on a worker because the first instance needs this thread's event
    // loop to take the message and answer.
    run_off_main_thread([&] { run = run_program(argv, ""); });
    return run;
}

}  // namespace

TEST(DeepLinks, UrlsOfTheCommandLineAreTheVarnelOnes) {
    std::vector<std::string> args{"--flag", "varnel://x/settings", "https://example.com", "VARNEL:settings", "varnel"};
    // The scheme matches in either case and the URL keeps its spelling; a bare "varnel" has no
    // colon and is left out.
    EXPECT_EQ(deep_link_urls_from_args(args), (std::vector<std::string>{"varnel://x/settings", "VARNEL:settings"}));
    EXPECT_EQ(deep_link_payload({"varnel:a", "varnel:\"b\""}), R"(["varnel:a","varnel:\"b\""])");
}

TEST(LocalDeepLinks, UrlsGivenToASecondProcessReachTheRunningOne) {
    TempDir dir;
    auto first = claim_first(dir.path());
    std::vector<std::string> payloads;
    first->listen([&](const std::string& payload) { payloads.push_back(payload); });

    auto run = second_instance(dir.path(), {"varnel://host/settings", "varnel:other"});
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(wait_until([&] { return !payloads.empty(); }));
    // Two URLs from one start make one payload, not two.
    EXPECT_EQ(payloads, (std::vector<std::string>{R"(["varnel://host/settings","varnel:other"])"}));

    // Started again without a URL: it learns of the running instance, no event.
    run = second_instance(dir.path(), {});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(payloads.size(), 1u);
}

TEST(LocalDeepLinks, FirstInstanceGetsItsOwnUrlsOnceItListens) {
    TempDir dir;
    auto first = claim_first(dir.path(), {"varnel:settings"});
    std::vector<std::string> payloads;
    first->listen([&](const std::string& payload) { payloads.push_back(payload); });
    EXPECT_TRUE(payloads.empty());  // not inside the set-up, from the event loop
    ASSERT_TRUE(wait_until([&] { return !payloads.empty(); }));
    EXPECT_EQ(payloads, (std::vector<std::string>{R"(["varnel:settings"])"}));
}

TEST(LocalDeepLinks, SocketIsPrivateAndALeftoverOneIsReplaced) {
    TempDir dir;
    // An ordinary file stands in the socket's place; the S_ISSOCK check below shows that claim
    // replaced it.
    std::ofstream(dir.path() / "deep-link.sock") << "left by an instance that crashed";
    auto first = claim_first(dir.path());
    struct stat info {};
    ASSERT_EQ(::stat((dir.path() / "deep-link.sock").c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // 077 masks the group and other bits: mode 0600 leaves 0, while 0755 would leave 055 and fail.
    EXPECT_EQ(info.st_mode & 077, 0u);

    // After the first instance ends, the next start becomes the running instance.
    first.reset();
    auto run = second_instance(dir.path(), {"varnel:settings"});
    EXPECT_EQ(run.status, 3) << run.err;
}

TEST(LocalDeepLinks, MalformedMessagesAreDroppedAndTheNextOneStillArrives) {
    TempDir dir;
    auto first = claim_first(dir.path());
    std::vector<std::string> payloads;
    first->listen([&](const std::string& payload) { payloads.push_back(payload); });

    const std::string socket_path = (dir.path() / "deep-link.sock").string();
    // A message is one JSON array of strings ended by a newline. These break that in turn: no
    // JSON, an object, numbers, text after the array, 70000 open brackets, and no newline before
    // the connection goes.
    for (std::string message : {std::string("not json\n"), std::string("{\"a\":1}\n"), std::string("[1,2]\n"),
                                std::string("[\"varnel:x\"] trailing\n"), std::string(70000, '[') + "\n",
                                std::string("[\"no newline, then gone\"]")}) {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(socket_path));
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(message.data(), static_cast<qint64>(message.size()));
        socket.waitForBytesWritten(2000);
        // Serves the loop so the instance can read, and gives it 300 ms to hang up. The result is
        // ignored: abort closes the connection either way.
        wait_until([&] { return socket.state() == QLocalSocket::UnconnectedState; }, std::chrono::milliseconds(300));
        socket.abort();
    }
    // The condition never holds, so this just serves events for 100 ms, giving a wrongly accepted
    // message time to show up.
    wait_until([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(payloads.empty());

    auto run = second_instance(dir.path(), {"varnel:settings"});
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(wait_until([&] { return !payloads.empty(); }));
    EXPECT_EQ(payloads, (std::vector<std::string>{R"(["varnel:settings"])"}));
}

// An instance that holds the lock but does not answer (busy, or stuck) is still
// the running one: a later start says so and does not become a second instance.
TEST(LocalDeepLinks, AStartNeverBecomesASecondInstanceWhenTheRunningOneIsSilent) {
    TempDir dir;
    // Holds the instance's lock with no socket behind it. The lock lives to the end of the test,
    // so the child finds it taken.
    QLockFile lock(QString::fromStdString((dir.path() / "instance.lock").string()));
    ASSERT_TRUE(lock.tryLock(0));
    auto run = second_instance(dir.path(), {"varnel:settings"});
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_NE(run.err.find("does not answer"), std::string::npos) << run.err;
}

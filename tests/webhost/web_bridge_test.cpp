// The page's hotkey-recording notices: suspended while renewed within the lease,
// resumed by "false", by a lease that runs out and by the bridge going away; a
// page outside our origin or one that cannot be seen suspends nothing.
#include "webhost/web_bridge.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>

#include "webhost/web_host.h"

using namespace varnel::webhost;
using namespace std::chrono_literals;

namespace {

class HotkeyRecording : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_webhost";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
    }

    std::unique_ptr<WebBridge> bridge() {
        return std::make_unique<WebBridge>([this] { return url; }, BridgeRoute{},
                                           [this](bool suspended) { calls.push_back(suspended); });
    }
    static void run_events_for(std::chrono::milliseconds time) {
        QEventLoop loop;
        QTimer::singleShot(time, &loop, &QEventLoop::quit);
        loop.exec();
    }

    QUrl url = page_url("index.html");
    std::vector<bool> calls;  // what the bridge asked of the hotkeys, in order
};

TEST_F(HotkeyRecording, RenewalsKeepOneSuspensionUntilThePageEndsIt) {
    auto page = bridge();
    page->hotkeyRecording(true);
    page->hotkeyRecording(true);
    EXPECT_EQ(calls, std::vector<bool>{true});
    EXPECT_TRUE(page->hotkeys_suspended());
    page->hotkeyRecording(false);
    page->hotkeyRecording(false);
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
    page->hotkeyRecording(true);
    page.reset();  // the bridge going away resumes them
    EXPECT_EQ(calls, (std::vector<bool>{true, false, true, false}));
}

// Each renewal restarts the lease; without one it runs out.
TEST_F(HotkeyRecording, LeaseRunsOutOnlyWithoutRenewal) {
    auto page = bridge();
    page->hotkeyRecording(true);
    run_events_for(WebBridge::kRecordingLease * 2 / 3);
    page->hotkeyRecording(true);
    run_events_for(WebBridge::kRecordingLease * 2 / 3);
    EXPECT_EQ(calls, std::vector<bool>{true}) << "a renewed lease ran out";
    run_events_for(WebBridge::kRecordingLease / 2 + 500ms);
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
    EXPECT_FALSE(page->hotkeys_suspended());
}

TEST_F(HotkeyRecording, ForeignOriginOrHiddenPageSuspendsNothing) {
    auto page = bridge();
    url = QUrl("https://example.com/");
    page->hotkeyRecording(true);
    EXPECT_TRUE(calls.empty());

    url = page_url("index.html");
    bool visible = true;
    page->set_recording_allowed([&] { return visible; });
    page->hotkeyRecording(true);
    visible = false;
    page->hotkeyRecording(true);  // a hidden page's renewal ends it instead
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
}

}  // namespace

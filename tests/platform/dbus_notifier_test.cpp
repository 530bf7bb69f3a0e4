/*
 * Runs DBusNotifier against real D-Bus buses and checks what arrives at the other end.
 * RecordingServer takes the notification service's name on the session bus, inside this process,
 * and its handleMessage stores the Notify calls; tests poll its locked getters with wait_until,
 * which keeps the Qt event loop running. BusWithoutServices starts a separate daemon for the case
 * where nobody owns the name. Failures come back through the callback given to show, so the tests
 * collect them in local variables.
 */
#include "backends/dbus_notifier.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "desktop_test_support.h"
#include "main/child_process.h"

using namespace varnel::platform;
using namespace varnel::testing;

namespace {

// A notification server on the private session bus that records what it is sent.
// Holding its answers plays a server that is slow to answer, or never does.
class RecordingServer : public QDBusVirtualObject {
public:
    struct Notification {
        std::string app_name, summary, body;
    };

    explicit RecordingServer(QStringList capabilities, bool hold_answers = false)
        : capabilities_(std::move(capabilities)),
          hold_answers_(hold_answers),
          bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("recording-server"))) {
        // The object goes up before the name is claimed, so a client that finds the name also
        // finds the object behind it. If either step fails, registered() is false and the tests
        // stop there.
        registered_ = bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this) &&
                      bus_.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~RecordingServer() override {
        // Held calls are answered while the connection still exists. The connection is then
        // dropped by name, because connectToBus with a known name returns the existing one, and
        // the markup test builds two servers in turn.
        answer_held();
        bus_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("recording-server"));
    }

    bool registered() const { return registered_; }

    std::vector<Notification> received() {
        std::lock_guard guard(mutex_);
        return received_;
    }
    int capability_requests() {
        std::lock_guard guard(mutex_);
        return capability_requests_;
    }
    // Empties the list after replying, so the destructor's call sends nothing twice when a test
    // has already answered.
    void answer_held() {
        std::lock_guard guard(mutex_);
        // Notify returns an unsigned 32-bit id on D-Bus, hence 1u: a plain 1 would go out as a
        // signed int.
        for (const auto& message : held_) bus_.send(message.createReply(QVariant(1u)));
        held_.clear();
    }

    QString introspect(const QString&) const override { return {}; }

    // Returning false makes Qt answer with a D-Bus error, so a held call returns true although no
    // reply has gone out. GetCapabilities is answered at once even when answers are held.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        std::lock_guard guard(mutex_);
        if (message.member() == QStringLiteral("GetCapabilities")) {
            ++capability_requests_;
            return connection.send(message.createReply(QVariant(capabilities_)));
        }
        if (message.member() == QStringLiteral("Notify")) {
            auto args = message.arguments();
            // In Notify's argument list 0 is the app name, 3 the summary and 4 the body; value()
            // gives an empty string for a missing one. Recording comes before the hold, so tests
            // see calls that are still unanswered.
            received_.push_back({args.value(0).toString().toStdString(), args.value(3).toString().toStdString(),
                                 args.value(4).toString().toStdString()});
            if (hold_answers_) {
                held_.push_back(message);
                return true;
            }
            return connection.send(message.createReply(QVariant(1u)));
        }
        return false;
    }

private:
    QStringList capabilities_;
    bool hold_answers_;
    QDBusConnection bus_;
    bool registered_ = false;
    // Guards received_, capability_requests_ and held_.
    std::mutex mutex_;
    std::vector<Notification> received_;
    int capability_requests_ = 0;
    std::vector<QDBusMessage> held_;
};

// A bus of the test's own that can start no service: whatever notification server
// the machine has installed, nothing answers on it.
class BusWithoutServices {
public:
    BusWithoutServices() {
        // The configuration names this empty folder as its only servicedir, so the daemon finds no
        // service file to start a server from.
        std::filesystem::create_directories(dir_.path() / "services");
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before the daemon reads it.
        std::ofstream(dir_.path() / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:dir=" << dir_.path().string() << "</listen>\n"
               "  <servicedir>" << (dir_.path() / "services").string() << "</servicedir>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n";
        daemon_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/dbus-daemon", "--nofork", "--print-address=1",
                                     "--config-file=" + (dir_.path() / "bus.conf").string()},
            dir_.path() / "daemon.out");
        // The newline shows that the whole address has been written. On a timeout address_ stays
        // empty, which the test asserts against.
        wait_until([&] { return daemon_->output().find('\n') != std::string::npos; });
        std::string out = daemon_->output();
        if (auto end = out.find('\n'); end != std::string::npos) address_ = out.substr(0, end);
    }

    const std::string& address() const { return address_; }

private:
    // Declared before daemon_ and so destroyed after it: the folder outlasts the daemon object
    // that uses it.
    TempDir dir_;
    std::unique_ptr<ChildProcess> daemon_;
    std::string address_;
};

}  // namespace

// Error texts can hold markup (from markup transforms); a server that reads markup
// must show them as text.
TEST(DBusNotifier, BodyReachesTheServerEscapedWhenItReadsMarkup) {
    const std::string body = "Bold <b>x</b> & a<b";
    for (bool markup : {true, false}) {
        SCOPED_TRACE(markup);
        RecordingServer server(markup ? QStringList{"body", "body-markup"} : QStringList{"body"});
        ASSERT_TRUE(server.registered());
        DBusNotifier notifier;
        std::vector<std::string> failures;
        run_off_main_thread([&] {
            notifier.show("Transform Failed", body, [&](const std::string& error) { failures.push_back(error); });
        });
        ASSERT_TRUE(wait_until([&] { return !server.received().empty(); }));
        auto received = server.received();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].app_name, "Varnel");
        EXPECT_EQ(received[0].summary, "Transform Failed");
        // Each character is escaped exactly once; escaping & after < would turn &lt; into
        // &amp;lt;. Without body-markup the text must arrive unchanged.
        EXPECT_EQ(received[0].body, markup ? "Bold &lt;b&gt;x&lt;/b&gt; &amp; a&lt;b" : body);
        EXPECT_TRUE(failures.empty());
    }
}

// A server that does not answer holds up nobody: show returns at once and the
// notifications reach the server in their order while it sits on them. Its
// capabilities are asked once, not before every notification.
TEST(DBusNotifier, ShowDoesNotWaitForTheServerAndAsksItsCapabilitiesOnce) {
    RecordingServer server({"body"}, true);
    ASSERT_TRUE(server.registered());
    DBusNotifier notifier;
    std::vector<std::string> failures;
    auto record = [&](const std::string& error) { failures.push_back(error); };
    run_off_main_thread([&] {
        notifier.show("First", "1", record);
        notifier.show("Second", "2", record);
    });
    // Both arrive while no Notify has been answered, so the second does not wait for the first
    // one's reply.
    ASSERT_TRUE(wait_until([&] { return server.received().size() == 2; })) << server.received().size();
    EXPECT_EQ(server.received()[0].summary, "First");
    EXPECT_EQ(server.received()[1].summary, "Second");
    notifier.show("Third", "3", record);
    ASSERT_TRUE(wait_until([&] { return server.received().size() == 3; }));
    EXPECT_EQ(server.capability_requests(), 1);
    EXPECT_TRUE(failures.empty()) << failures.front();
    server.answer_held();
}

// The daemon can neither find nor start an owner of the name and answers ServiceUnknown, which
// must reach the callback's text. A failed delivery leaves the permission state at Granted.
TEST(DBusNotifier, NoServerIsAnErrorNotACrash) {
    BusWithoutServices bus;
    ASSERT_FALSE(bus.address().empty());
    DBusNotifier notifier("Varnel", bus.address());
    std::optional<std::string> failure;
    notifier.show("Varnel Error", "Failed to read clipboard", [&](const std::string& error) { failure = error; });
    ASSERT_TRUE(wait_until([&] { return failure.has_value(); }));
    EXPECT_NE(failure->find("org.freedesktop.DBus.Error.ServiceUnknown"), std::string::npos) << *failure;
    EXPECT_EQ(permission_name(notifier.permission_state()), "Granted");
}

#include "platform/dbus_notifier.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <mutex>

#include "desktop_test_support.h"

using namespace varnel::platform;
using namespace varnel::testing;

namespace {

// A notification server on the private session bus that records what it is sent.
class RecordingServer : public QDBusVirtualObject {
public:
    struct Notification {
        std::string app_name, summary, body;
    };

    explicit RecordingServer(QStringList capabilities)
        : capabilities_(std::move(capabilities)),
          bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("recording-server"))) {
        registered_ = bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this) &&
                      bus_.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~RecordingServer() override {
        bus_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("recording-server"));
    }

    bool registered() const { return registered_; }

    std::vector<Notification> received() {
        std::lock_guard guard(mutex_);
        return received_;
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QStringLiteral("GetCapabilities")) {
            return connection.send(message.createReply(QVariant(capabilities_)));
        }
        if (message.member() == QStringLiteral("Notify")) {
            auto args = message.arguments();
            {
                std::lock_guard guard(mutex_);
                received_.push_back({args.value(0).toString().toStdString(), args.value(3).toString().toStdString(),
                                     args.value(4).toString().toStdString()});
            }
            return connection.send(message.createReply(QVariant(1u)));
        }
        return false;
    }

private:
    QStringList capabilities_;
    QDBusConnection bus_;
    bool registered_ = false;
    std::mutex mutex_;
    std::vector<Notification> received_;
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
        run_off_main_thread([&] {
            auto shown = notifier.show("Transform Failed", body);
            EXPECT_TRUE(shown) << shown.error();
        });
        auto received = server.received();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].app_name, "Varnel");
        EXPECT_EQ(received[0].summary, "Transform Failed");
        EXPECT_EQ(received[0].body, markup ? "Bold &lt;b&gt;x&lt;/b&gt; &amp; a&lt;b" : body);
    }
}

TEST(DBusNotifier, NoServerIsAnErrorNotACrash) {
    DBusNotifier notifier;
    auto shown = notifier.show("Varnel Error", "Failed to read clipboard");
    ASSERT_FALSE(shown);
    EXPECT_NE(shown.error().find("org.freedesktop.DBus.Error.ServiceUnknown"), std::string::npos) << shown.error();
    EXPECT_EQ(permission_name(notifier.permission_state()), "Granted");
}

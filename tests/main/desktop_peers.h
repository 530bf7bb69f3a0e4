#pragma once
// What a desktop session would offer the program, played by a helper process of
// the end-to-end tests (test_main --desktop-peers FILE):
// - a notification server (org.freedesktop.Notifications) that records every
//   notification,
// - a tray host (org.kde.StatusNotifierWatcher) that records the tray items that
//   register, so that the test can drive a tray menu over D-Bus.
// Each event is appended to FILE as one line: "ready", "notify\tTITLE\tBODY" or
// "item\tSERVICE".
#include <QDBusVirtualObject>
#include <QObject>
#include <QStringList>
#include <functional>

namespace varnel::testing {

class StatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ host_registered)
    Q_PROPERTY(int ProtocolVersion READ protocol_version)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    explicit StatusNotifierWatcher(std::function<void(const QString&)> on_item) : on_item_(std::move(on_item)) {}
    bool host_registered() const { return true; }
    int protocol_version() const { return 0; }
    QStringList items() const { return items_; }

public slots:
    void RegisterStatusNotifierItem(const QString& service);
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    std::function<void(const QString&)> on_item_;
    QStringList items_;
};

class NotificationServer : public QDBusVirtualObject {
public:
    explicit NotificationServer(std::function<void(const QString&, const QString&)> on_notify)
        : on_notify_(std::move(on_notify)) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    std::function<void(const QString&, const QString&)> on_notify_;
    uint next_id_ = 1;
};

// The helper process's body: serves until it is ended. Answers the exit status.
int run_desktop_peers(int argc, char** argv);

}  // namespace varnel::testing

/*
 * Shows a desktop notification with two blocking D-Bus calls: the first asks the server what it
 * supports, the second sends the text in the form that answer calls for. Either call failing ends
 * show with an error.
 */
#include "platform/dbus_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace varnel::platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kTimeoutMs = 5000;

QString from_utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

ServiceResult<QDBusMessage> call(QDBusConnection& bus, QDBusMessage message) {
    // The limit holds for each call, so show can block for about ten seconds in total.
    QDBusMessage reply = bus.call(message, QDBus::Block, kTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        return service_error((reply.errorName() + QStringLiteral(": ") + reply.errorMessage()).toStdString());
    }
    return reply;
}

}  // namespace

ServiceResult<void> DBusNotifier::show(std::string_view title, std::string_view body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return service_error("no D-Bus session bus");

    auto capabilities = call(bus, QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                                 QStringLiteral("GetCapabilities")));
    if (!capabilities) return std::unexpected(capabilities.error());
    // value(0) on a reply without arguments gives an invalid QVariant, which becomes an empty
    // list, so the body is then sent unescaped.
    QStringList caps = capabilities->arguments().value(0).toStringList();
    std::string shown_body = caps.contains(QStringLiteral("body-markup")) ? escape_markup(body) : std::string(body);

    QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // Order and types must match the Notify signature, hence 0u for the unsigned id. Zero replaces
    // no earlier notification, and -1 leaves the expiry time to the server.
    notify << from_utf8(app_name_) << 0u << QString() << from_utf8(title) << from_utf8(shown_body)
           << QStringList() << QVariantMap() << -1;
    auto sent = call(bus, notify);
    if (!sent) return std::unexpected(sent.error());
    return {};
}

}  // namespace varnel::platform

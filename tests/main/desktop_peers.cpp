/*
 * Plays the desktop's notification server and tray host on the session bus and turns what reaches
 * them into lines of a record file. run_desktop_peers builds both objects around one write_line
 * callback, exports them, then serves calls from Qt's event loop. A reader can wait for "ready",
 * which is written once every registration has succeeded.
 */
#include "desktop_peers.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <cstdio>

namespace varnel::testing {

// A service that registers twice is listed and recorded twice.
void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service) {
    items_.append(service);
    on_item_(service);
    emit StatusNotifierItemRegistered(service);
}

bool NotificationServer::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.member() == QStringLiteral("GetCapabilities")) {
        return connection.send(message.createReply(QVariant(QStringList{QStringLiteral("body")})));
    }
    if (message.member() == QStringLiteral("Notify")) {
        auto args = message.arguments();
        // Arguments 3 and 4 of Notify are the summary and the body; value() yields an empty string
        // for a missing one.
        on_notify_(args.value(3).toString(), args.value(4).toString());
        return connection.send(message.createReply(QVariant(next_id_++)));
    }
    // False makes Qt answer the caller with an error.
    return false;
}

int run_desktop_peers(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::FILE* record = std::fopen(argv[2], "a");
    if (record == nullptr) return 1;
    auto write_line = [record](const QString& line) {
        // Tabs and line breaks inside a field would break the record's lines.
        QString flat = line;
        flat.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        std::fprintf(record, "%s\n", flat.toUtf8().constData());
        // Without the flush a line could sit in the buffer while a test polls the file.
        std::fflush(record);
    };
    NotificationServer notifications([&](const QString& title, const QString& body) {
        write_line(QStringLiteral("notify\t") + title + QLatin1Char('\t') + body);
    });
    StatusNotifierWatcher watcher([&](const QString& service) { write_line(QStringLiteral("item\t") + service); });

    QDBusConnection bus = QDBusConnection::sessionBus();
    // Each object goes up before its bus name, so a client that sees the name finds the object; a
    // name already owned ends the helper with status 1.
    bool ok = bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications) &&
              bus.registerService(QStringLiteral("org.freedesktop.Notifications")) &&
              bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                 QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                     QDBusConnection::ExportAllProperties) &&
              bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    if (!ok) return 1;
    write_line(QStringLiteral("ready"));
    return QCoreApplication::exec();
}

}  // namespace varnel::testing

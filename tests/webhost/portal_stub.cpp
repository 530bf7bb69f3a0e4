// A stand-in for the desktop portal's settings on the session bus: answers the
// appearance's "color-scheme" with the value given on the command line, and
// `Set(u)` changes it and sends the change signal, as a desktop switching its
// scheme does.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <cstdio>

class Settings : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit Settings(uint value) : value_(value) {}

public slots:
    QDBusVariant ReadOne(const QString&, const QString&) { return QDBusVariant(QVariant::fromValue(value_)); }
    void Set(uint value) {
        value_ = value;
        QDBusMessage changed = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                          QStringLiteral("org.freedesktop.portal.Settings"),
                                                          QStringLiteral("SettingChanged"));
        changed << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
                << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value_)));
        QDBusConnection::sessionBus().send(changed);
    }

private:
    uint value_;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Settings settings(argc > 1 ? QString::fromLatin1(argv[1]).toUInt() : 0);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &settings,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::fprintf(stderr, "portal_stub: cannot take the portal's name\n");
        return 1;
    }
    std::printf("portal ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "portal_stub.moc"

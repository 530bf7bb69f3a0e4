/*
 * Sends notifications to the desktop's server in two ways. Those from show() are posted to the
 * main thread, where enqueue() sends them at once or parks them in waiting_ until the server has
 * answered GetCapabilities. notify_now() makes the same two calls but blocks on each, for a
 * program about to exit. Both ways share reads_markup_, so an answer got by one spares the other
 * the question. This state has no lock and relies on being used on the main thread only.
 */
#include "backends/dbus_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <optional>

namespace varnel::platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// Nothing waits for the answer; this only bounds how long a silent server's
// calls stay pending before they are reported as failed.
constexpr int kTimeoutMs = 25000;

// The length is passed along because a string_view need not end in a zero byte.
QString from_utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string error_text(const QDBusError& error) {
    return (error.name() + QStringLiteral(": ") + error.message()).toStdString();
}

// QtDBus keeps connections by name for the whole process, so each notifier with its own address
// needs a different name: the first gets "varnel-notifier-0", the next "varnel-notifier-1".
std::atomic<int> next_connection{0};

}  // namespace

class DBusNotifier::Impl : public QObject {
public:
    // Owns its text, since the views given to show() may be gone when the queued call runs.
    struct Pending {
        QString title;
        std::string body;
        NotifyFailed on_failure;
    };

    Impl(QString app_name, QString bus_address) : app_name_(std::move(app_name)), bus_address_(std::move(bus_address)) {
        if (!bus_address_.isEmpty()) {
            // The name is set only for an address of our own; an empty name later stands for the
            // session bus.
            connection_name_ = QStringLiteral("varnel-notifier-%1").arg(next_connection++);
        }
    }

    ~Impl() override {
        // The session bus connection is shared by the whole process, so only a named one is closed
        // here.
        if (!connection_name_.isEmpty()) QDBusConnection::disconnectFromBus(connection_name_);
    }

    // Main thread.
    void enqueue(Pending pending) {
        QDBusConnection bus = connection();
        if (!bus.isConnected()) {
            fail(pending, "no D-Bus session bus");
            return;
        }
        // Tests whether the answer is known, not what it was: a server that reads no markup leaves
        // false here and still passes.
        if (reads_markup_) {
            send(bus, std::move(pending));
            return;
        }
        waiting_.push_back(std::move(pending));
        // One question serves everything that waits: three notifications before the answer make
        // one GetCapabilities call, then three Notify calls in their order.
        if (asking_) return;
        asking_ = true;
        auto call = bus.asyncCall(
            QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities")), kTimeoutMs);
        watch(call, [this](QDBusPendingCallWatcher& answer) {
            asking_ = false;
            std::deque<Pending> queued;
            // The queue is emptied and asking_ cleared on failure too; otherwise later
            // notifications would wait for an answer that is not coming.
            queued.swap(waiting_);
            QDBusPendingReply<QStringList> reply = answer;
            if (reply.isError()) {
                // Not kept: the next notification asks again, once a server may be there.
                for (auto& pending : queued) fail(pending, error_text(reply.error()));
                return;
            }
            // Must be set before the loop below, because send() dereferences it.
            reads_markup_ = reply.value().contains(QStringLiteral("body-markup"));
            QDBusConnection bus = connection();
            for (auto& pending : queued) send(bus, std::move(pending));
        });
    }

    // Main thread; blocks on the bus, each call within what is left of `bound`.
    ServiceResult<void> notify_now(const QString& title, std::string_view body, std::chrono::milliseconds bound) {
        // One deadline covers both calls: with a bound of 1000 ms and capabilities answered after
        // 300 ms, Notify gets about 700 ms.
        auto deadline = std::chrono::steady_clock::now() + bound;
        auto left = [&] {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // At least 1 ms, because QtDBus takes -1 for its long default timeout, not for "no
            // time left".
            return static_cast<int>(std::max<std::chrono::milliseconds::rep>(ms.count(), 1));
        };
        QDBusConnection bus = connection();
        if (!bus.isConnected()) return service_error("no D-Bus session bus");
        if (!reads_markup_) {
            QDBusMessage reply = bus.call(
                QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities")),
                QDBus::Block, left());
            if (reply.type() != QDBusMessage::ReplyMessage) return service_error(error_text(QDBusError(reply)));
            // A reply without arguments gives an empty list here, so the body then goes out
            // unescaped.
            reads_markup_ = reply.arguments().value(0).toStringList().contains(QStringLiteral("body-markup"));
        }
        std::string text = *reads_markup_ ? escape_markup(body) : std::string(body);
        QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
        // The order and types are fixed by the Notify signature: application, id to replace (0 for
        // a new one, and unsigned), icon, title, body, actions, hints, and -1 to let the server
        // choose how long it shows.
        notify << app_name_ << 0u << QString() << title << from_utf8(text) << QStringList() << QVariantMap() << -1;
        QDBusMessage reply = bus.call(notify, QDBus::Block, left());
        if (reply.type() != QDBusMessage::ReplyMessage) return service_error(error_text(QDBusError(reply)));
        return {};
    }

private:
    // A named connection is opened at first use, not in the constructor; later calls find it by
    // its name.
    QDBusConnection connection() {
        if (connection_name_.isEmpty()) return QDBusConnection::sessionBus();
        QDBusConnection named(connection_name_);
        if (named.isConnected()) return named;
        return QDBusConnection::connectToBus(bus_address_, connection_name_);
    }

    template <typename OnAnswer>
    void watch(const QDBusPendingCall& call, OnAnswer on_answer) {
        // As a child of this object the watcher goes with it, so a late answer cannot reach a
        // destroyed Impl.
        auto* watcher = new QDBusPendingCallWatcher(call, this);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                         [watcher, on_answer = std::move(on_answer)]() mutable {
                             // Deletion waits for the event loop, so on_answer can still read the
                             // watcher on the next line.
                             watcher->deleteLater();
                             on_answer(*watcher);
                         });
    }

    // Needs reads_markup_ to hold a value. The notification moves into the callback to keep
    // on_failure alive until the server answers; a success is not reported.
    void send(QDBusConnection& bus, Pending pending) {
        std::string body = *reads_markup_ ? escape_markup(pending.body) : pending.body;
        QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
        notify << app_name_ << 0u << QString() << pending.title << from_utf8(body) << QStringList() << QVariantMap()
               << -1;
        watch(bus.asyncCall(notify, kTimeoutMs), [pending = std::move(pending)](QDBusPendingCallWatcher& answer) {
            if (answer.isError()) fail(pending, error_text(answer.error()));
        });
    }

    static void fail(const Pending& pending, const std::string& error) {
        if (pending.on_failure) pending.on_failure(error);
    }

    QString app_name_;
    QString bus_address_;
    QString connection_name_;
    // Empty until a server has answered; after that the value is kept for the life of the
    // notifier.
    std::optional<bool> reads_markup_;
    bool asking_ = false;
    std::deque<Pending> waiting_;
};

DBusNotifier::DBusNotifier(std::string app_name, std::string bus_address)
    : impl_(std::make_unique<Impl>(QString::fromStdString(app_name), QString::fromStdString(bus_address))) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
DBusNotifier::~DBusNotifier() = default;

void DBusNotifier::show(std::string_view title, std::string_view body, NotifyFailed on_failure) {
    Impl::Pending pending{from_utf8(title), std::string(body), std::move(on_failure)};
    // Queued even on the main thread, so that notifications keep their order. When
    // the notifier goes first, the queued call goes with it.
    QMetaObject::invokeMethod(
        impl_.get(), [impl = impl_.get(), pending = std::move(pending)]() mutable { impl->enqueue(std::move(pending)); },
        Qt::QueuedConnection);
}

ServiceResult<void> DBusNotifier::show_before_exit(std::string_view title, std::string_view body,
                                                   std::chrono::milliseconds bound) {
    // Goes past the queue: notifications still in waiting_ are neither sent nor waited for.
    return impl_->notify_now(from_utf8(title), body, bound);
}

}  // namespace varnel::platform

/*
 * Lets one instance per runtime directory run and hands it the links of those started later.
 * claim() tries the lock file: the winner listens on a local socket, while a loser sends its URLs
 * there as one line of JSON and waits for "ok" or "error". The winner checks each message in
 * accept() and passes it to deliver(), which stores payloads until listen() supplies a handler.
 * The receiving side is driven by the Qt event loop, whereas forward() blocks and needs none.
 */
#include "backends/local_deep_links.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/logging.h"

namespace varnel::platform {

namespace {

constexpr std::string_view kLogTarget = "varnel::platform::deep_links";
// Counted without the newline: a line of exactly 65536 bytes is still accepted.
constexpr qsizetype kMaxMessage = 64 * 1024;
constexpr int kConnectionLimitMs = 5000;
constexpr auto kForwardLimit = std::chrono::seconds(5);
constexpr auto kAnswerLimit = std::chrono::seconds(10);

QString qt_path(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// The user id comes from the kernel's record of the connection, not from anything the peer sends.
// If it cannot be read, the peer counts as another user.
bool peer_is_this_user(const QLocalSocket& socket) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return false;
    }
    return credentials.uid == ::getuid();
}

// The payload of a message line, or none when it is not a JSON array of strings.
std::optional<std::string> payload_of(const QByteArray& line) {
    try {
        auto value = nlohmann::json::parse(line.constData(), line.constData() + line.size());
        if (!value.is_array()) return {};
        // An empty array passes this loop and is a valid message.
        for (const auto& item : value) {
            if (!item.is_string()) return {};
        }
        // Written out again in compact form, so an empty list is "[]" however it was spaced;
        // accept() compares against exactly that.
        return value.dump();
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

ServiceResult<void> forward(const QString& socket_path, const std::vector<std::string>& urls) {
    // The running instance may still be setting up its socket: try for a while.
    auto deadline = std::chrono::steady_clock::now() + kForwardLimit;
    QLocalSocket socket;
    while (true) {
        socket.connectToServer(socket_path);
        if (socket.waitForConnected(500)) break;
        // Checked after a failed attempt, so at least one is made; the last one may run a little
        // past the limit.
        if (std::chrono::steady_clock::now() >= deadline) {
            return service_error("the running instance does not answer: " + socket.errorString().toStdString());
        }
        // Puts the socket back to unconnected, so that the next round can connect again.
        socket.abort();
        QThread::msleep(100);
    }
    // The newline marks the end of the message; without it the receiver would go on waiting until
    // its time limit.
    std::string message = deep_link_payload(urls) + "\n";
    socket.write(message.data(), static_cast<qint64>(message.size()));
    if (!socket.waitForBytesWritten(2000)) return service_error("cannot send to the running instance");
    // The instance answers from its event loop, which its settings window's first
    // show can hold for seconds.
    QByteArray answer;
    auto answer_deadline = std::chrono::steady_clock::now() + kAnswerLimit;
    // Waits in short steps, because the answer may come in pieces and a closed connection should
    // end the wait early.
    while (!answer.contains('\n') && std::chrono::steady_clock::now() < answer_deadline) {
        if (socket.waitForReadyRead(250)) {
            answer += socket.readAll();
        } else if (socket.state() != QLocalSocket::ConnectedState) {
            break;
        }
    }
    if (!answer.contains('\n')) return service_error("the running instance did not answer in time");
    if (!answer.startsWith("ok\n")) return service_error("the running instance refused the links");
    return {};
}

}  // namespace

struct LocalDeepLinks::Impl {
    // Declared before the server and therefore destroyed after it: the socket is closed before
    // another instance can take the lock.
    std::unique_ptr<QLockFile> lock;
    std::unique_ptr<QLocalServer> server;
    // Empty until listen(); deliver() uses this to choose between calling and storing.
    DeepLinkHandler handler;
    std::vector<std::string> pending;  // payloads that came before the listener

    void deliver(std::string payload) {
        if (handler) {
            handler(payload);
        } else {
            pending.push_back(std::move(payload));
        }
    }

    void accept(QLocalSocket* socket) {
        // Closing the connection, by either side or by the timer below, is what frees the socket.
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peer_is_this_user(*socket)) {
            log::warn(kLogTarget, "Refused a deep-link connection from another user");
            socket->abort();
            return;
        }
        // Runs from acceptance and is not extended by arriving data, so a slow sender is cut off
        // as well. With the socket as context, the timer goes when the socket does.
        QTimer::singleShot(kConnectionLimitMs, socket, [socket] { socket->abort(); });
        struct Message {
            QByteArray bytes;
            bool answered = false;
        };
        // Shared with the handler below, which may run several times while one message arrives in
        // parts.
        auto message = std::make_shared<Message>();
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, message] {
            QByteArray* buffer = &message->bytes;
            if (message->answered) {
                socket->readAll();  // one message per connection
                return;
            }
            *buffer += socket->readAll();
            qsizetype end = buffer->indexOf('\n');
            if (end < 0) {
                // Without this check a peer that sends no newline could make the buffer grow until
                // the time limit.
                if (buffer->size() > kMaxMessage) socket->abort();
                return;
            }
            // Set before the answer is written, so anything that arrives afterwards is read and
            // discarded.
            message->answered = true;
            // The size is checked again because a long line can arrive whole: with its newline at
            // 70000 it skips the check above and is answered with "error".
            auto payload = end <= kMaxMessage ? payload_of(buffer->left(end)) : std::nullopt;
            socket->write(payload ? "ok\n" : "error\n");
            // Out now: handling the links may hold the event loop for a while (the
            // settings window's first show starts its web engine).
            socket->flush();
            socket->disconnectFromServer();
            if (!payload) {
                log::warn(kLogTarget, "Dropped a deep-link message that is not a list of URLs");
                return;
            }
            // An instance started without links sends an empty list; it gets its "ok", but the
            // handler is not called.
            if (*payload != "[]") deliver(std::move(*payload));
        });
    }
};

ServiceResult<LocalDeepLinks::Claim> LocalDeepLinks::claim(const std::filesystem::path& runtime_dir,
                                                           std::vector<std::string> urls) {
    auto impl = std::make_unique<Impl>();
    impl->lock = std::make_unique<QLockFile>(qt_path(runtime_dir / "instance.lock"));
    impl->lock->setStaleLockTime(0);  // stale only when its process is gone
    QString socket_path = qt_path(runtime_dir / "deep-link.sock");
    // Does not wait. LockFailedError means another process holds the lock; any other error says
    // nothing about a running instance and is returned as a failure.
    if (!impl->lock->tryLock(0)) {
        if (impl->lock->error() != QLockFile::LockFailedError) {
            return service_error(fmt::format("cannot take the instance lock in {}", runtime_dir.string()));
        }
        auto sent = forward(socket_path, urls);
        // Failing to forward still makes this a second instance; the error travels inside the
        // claim.
        return Claim{SecondInstance{sent ? std::nullopt : std::optional<std::string>(sent.error())}};
    }
    // We hold the lock, so a socket left there is from an instance that is gone.
    QLocalServer::removeServer(socket_path);
    impl->server = std::make_unique<QLocalServer>();
    // Has to be set before listen(), which creates the socket with access for this user only.
    impl->server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!impl->server->listen(socket_path)) {
        return service_error("cannot listen for deep links: " + impl->server->errorString().toStdString());
    }
    // Stays valid after the move below, since moving the unique_ptr leaves the Impl at its
    // address.
    Impl* raw = impl.get();
    QObject::connect(raw->server.get(), &QLocalServer::newConnection, raw->server.get(), [raw] {
        while (QLocalSocket* socket = raw->server->nextPendingConnection()) raw->accept(socket);
    });
    // Our own links go in before the event loop can accept a connection, so they are delivered
    // first.
    if (!urls.empty()) raw->pending.push_back(deep_link_payload(urls));
    return Claim{std::unique_ptr<LocalDeepLinks>(new LocalDeepLinks(std::move(impl)))};
}

LocalDeepLinks::LocalDeepLinks(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

LocalDeepLinks::~LocalDeepLinks() = default;

void LocalDeepLinks::listen(DeepLinkHandler handler) {
    // From here on deliver() calls the handler directly; only what was stored earlier needs the
    // loop below.
    impl_->handler = std::move(handler);
    for (auto& payload : impl_->pending) {
        // After the set-up, from the event loop, like every later event.
        QTimer::singleShot(0, impl_->server.get(), [handler = impl_->handler, payload] { handler(payload); });
    }
    // The timers hold their own copies of payload and handler, so the list can be emptied before
    // they fire. Without this, a second listen() would deliver the same links again.
    impl_->pending.clear();
}

}  // namespace varnel::platform

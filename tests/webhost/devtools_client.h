/*
 * Drives a page over a WebSocket with numbered JSON requests. connect has to succeed first, as
 * evaluate, wait_for and click all go through call, which sends a request and runs Qt's event loop
 * until on_message has stored the answer with the same number. Everything happens on the calling
 * thread, which needs a running QCoreApplication object, and other Qt events are handled during
 * the waits. Failures and timeouts come back as false or as an error text.
 */
#pragma once
// A small client of the engine's remote-debugging protocol, for the smoke tests:
// finds the settings page among the engine's targets and evaluates expressions in
// it, awaiting promises. The program under test opens the endpoint only because
// the test sets QTWEBENGINE_REMOTE_DEBUGGING.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QWebSocket>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace varnel::testing {

// A loopback port free at the moment of asking, for the engine's debugging endpoint.
inline int free_loopback_port() {
    // The port in the address stays 0, which asks the kernel to pick a free one; getsockname then
    // tells which. The result is 0 if either call fails.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    // The socket must be closed so that the engine can bind the port. Nothing reserves it from
    // here on, so it should be used soon.
    close(fd);
    return port;
}

class DevTools {
public:
    // Waits until the engine lists a page whose URL starts with `url_prefix` and
    // connects to it, asking every `poll`.
    bool connect(int port, const std::string& url_prefix, std::chrono::milliseconds limit,
                 std::chrono::milliseconds poll = std::chrono::milliseconds(200)) {
        // The limit covers the search for the page. Opening the socket may take up to 10 seconds
        // more, and a listing request already under way may also run past it.
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto target = find_target(port, url_prefix)) {
                QEventLoop loop;
                // Both outcomes end the wait, so a refused connection does not sit out the 10
                // seconds. The signals are connected before open() so that none is missed.
                QObject::connect(&socket_, &QWebSocket::connected, &loop, &QEventLoop::quit);
                QObject::connect(&socket_, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
                QTimer::singleShot(10000, &loop, &QEventLoop::quit);
                // The handler keeps a pointer to this object, which must therefore stay where it
                // is while the socket lives.
                QObject::connect(&socket_, &QWebSocket::textMessageReceived, &socket_,
                                 [this](const QString& text) { on_message(text.toStdString()); });
                socket_.open(QUrl(QString::fromStdString(*target)));
                loop.exec();
                // Once a page is found there is a single attempt; a failed one is not repeated.
                return socket_.state() == QAbstractSocket::ConnectedState;
            }
            std::this_thread::sleep_for(poll);
        }
        return false;
    }

    // The value of `expression` (a promise is awaited), or its exception's text.
    struct Result {
        bool ok = false;
        nlohmann::json value;
        std::string error;
    };
    Result evaluate(const std::string& expression, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        // returnByValue asks for the result as JSON; without it an object would come back as a
        // mere reference.
        nlohmann::json params = {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}};
        auto answer = call("Runtime.evaluate", params, limit);
        if (!answer) return {false, nullptr, "no answer from the engine"};
        // Three failures are told apart: no answer in time, a request that the engine rejects, and
        // an exception thrown by the expression itself.
        if (answer->contains("error")) return {false, nullptr, (*answer)["error"].dump()};
        const auto& result = (*answer)["result"];
        if (result.contains("exceptionDetails")) return {false, nullptr, result["exceptionDetails"].dump()};
        // An undefined result has no "value" member and becomes null, with ok still true.
        return {true, result["result"].value("value", nlohmann::json()), {}};
    }

    // Evaluates until the value is true.
    bool wait_for(const std::string& expression, std::chrono::milliseconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            auto result = evaluate(expression);
            // Only a JSON true ends the wait; 1 or a non-empty string does not. A failed
            // evaluation counts as not yet, so this can start while the page is still loading.
            if (result.ok && result.value == true) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // A left click through the engine's input, at the middle of the first element
    // that `selector_expression` finds (any expression that gives an element).
    bool click(const std::string& element_expression) {
        // The element is scrolled into view before it is measured, because the mouse event takes
        // viewport coordinates. With x 100 and width 40 the click lands at 120. No element gives
        // null, which the array check turns into false.
        auto box = evaluate("(() => { const e = " + element_expression +
                            "; if (!e) return null; e.scrollIntoView({block: 'center'}); "
                            "const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()");
        if (!box.ok || !box.value.is_array()) return false;
        // The page sees a click only after both a press and a release at the same point, in this
        // order.
        for (const char* type : {"mousePressed", "mouseReleased"}) {
            nlohmann::json params = {{"type", type}, {"x", box.value[0]}, {"y", box.value[1]},
                                     {"button", "left"}, {"clickCount", 1}};
            auto answer = call("Input.dispatchMouseEvent", params, std::chrono::seconds(10));
            if (!answer || answer->contains("error")) return false;
        }
        return true;
    }

private:
    static std::optional<std::string> find_target(int port, const std::string& url_prefix) {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(port)));
        QNetworkReply* reply = network.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        std::optional<std::string> found;
        // After the 5-second timeout the reply is unfinished and skipped, so connect simply asks
        // again.
        if (reply->isFinished() && reply->error() == QNetworkReply::NoError) {
            // With exceptions turned off, broken JSON gives a discarded value, which is no array
            // and so finds nothing.
            auto targets = nlohmann::json::parse(reply->readAll().toStdString(), nullptr, false);
            if (targets.is_array()) {
                for (const auto& target : targets) {
                    // Other kinds of target are passed over, as is a page that offers no debugger
                    // address. The first match wins.
                    if (target.value("type", "") == "page" && target.value("url", "").starts_with(url_prefix) &&
                        target.contains("webSocketDebuggerUrl")) {
                        found = target["webSocketDebuggerUrl"].get<std::string>();
                        break;
                    }
                }
            }
        }
        reply->deleteLater();
        return found;
    }

    std::optional<nlohmann::json> call(const std::string& method, const nlohmann::json& params,
                                       std::chrono::milliseconds limit) {
        int id = next_id_++;
        socket_.sendTextMessage(
            QString::fromStdString(nlohmann::json{{"id", id}, {"method", method}, {"params", params}}.dump()));
        auto deadline = std::chrono::steady_clock::now() + limit;
        // Socket messages arrive only while events are processed, so a plain sleep here would
        // never see the answer. A lost connection ends the wait early.
        while (!answers_.contains(id) && std::chrono::steady_clock::now() < deadline &&
               socket_.state() == QAbstractSocket::ConnectedState) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        auto it = answers_.find(id);
        if (it == answers_.end()) return std::nullopt;
        nlohmann::json answer = std::move(it->second);
        // Each answer is handed out once. One that comes after its timeout stays in the map but
        // cannot be mistaken for another, because numbers are not reused.
        answers_.erase(it);
        return answer;
    }

    void on_message(const std::string& text) {
        auto message = nlohmann::json::parse(text, nullptr, false);
        // Messages without a number are the engine's events, not answers, and are dropped.
        if (message.is_object() && message.contains("id") && message["id"].is_number_integer()) {
            answers_[message["id"].get<int>()] = message;
        }
    }

    QWebSocket socket_;
    int next_id_ = 1;
    std::map<int, nlohmann::json> answers_;
};

}  // namespace varnel::testing

#pragma once
// A fake HTTP peer on 127.0.0.1 (ephemeral port) that records every request it
// gets and answers through a handler the test supplies. Handlers may park on a
// gate to play a slow or hung server; every wait is bounded.
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace varnel::testing {

struct SeenRequest {
    std::string method;
    std::string path;    // decoded path
    std::string target;  // the raw request target, query included
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // Every value of the header `name` (any letter case), in arrival order.
    std::vector<std::string> values(const std::string& name) const {
        std::vector<std::string> out;
        for (const auto& [key, value] : headers) {
            if (strcasecmp(key.c_str(), name.c_str()) == 0) out.push_back(value);
        }
        return out;
    }
    bool has(const std::string& name) const { return !values(name).empty(); }
    std::string value(const std::string& name) const {
        auto all = values(name);
        return all.empty() ? std::string() : all.front();
    }
};

class FakeHttpServer {
public:
    using Handler = std::function<void(const SeenRequest&, httplib::Response&)>;

    explicit FakeHttpServer(Handler handler = ok("{}", 200, "application/json")) : handler_(std::move(handler)) {
        auto serve = [this](const httplib::Request& req, httplib::Response& res) { on_request(req, res); };
        server_.Get(".*", serve);
        server_.Post(".*", serve);
        server_.Put(".*", serve);
        server_.Patch(".*", serve);
        server_.Delete(".*", serve);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("fake server: bind failed");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~FakeHttpServer() {
        release();
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    int port() const { return port_; }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    std::vector<SeenRequest> requests() const {
        std::lock_guard g(mutex_);
        return seen_;
    }
    std::size_t count() const {
        std::lock_guard g(mutex_);
        return seen_.size();
    }
    // Waits (at most `limit`) until `n` requests have arrived.
    bool wait_for(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        std::unique_lock g(mutex_);
        return cv_.wait_for(g, limit, [&] { return seen_.size() >= n; });
    }

    // Called inside a handler: parks it until release() (or the bound passes).
    void park(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock g(mutex_);
        cv_.wait_for(g, limit, [&] { return released_; });
    }
    void release() {
        {
            std::lock_guard g(mutex_);
            released_ = true;
        }
        cv_.notify_all();
    }

    // A handler answering every request with this status and body.
    static Handler ok(std::string body, int status = 200, std::string type = "application/json") {
        return [body = std::move(body), status, type = std::move(type)](const SeenRequest&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, type.c_str());
        };
    }

private:
    void on_request(const httplib::Request& req, httplib::Response& res) {
        SeenRequest seen{req.method, req.path, req.target, {}, req.body};
        for (const auto& [key, value] : req.headers) {
            // httplib adds these itself; they never came over the wire.
            if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" || key == "LOCAL_PORT") continue;
            seen.headers.emplace_back(key, value);
        }
        {
            std::lock_guard g(mutex_);
            seen_.push_back(seen);
        }
        cv_.notify_all();
        handler_(seen, res);
    }

    Handler handler_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::vector<SeenRequest> seen_;
    bool released_ = false;
};

// A peer on 127.0.0.1 that plays a hostile server over a raw socket: for each
// connection it reads the request head, sends `head` (status line and headers),
// then sends `chunk` every `interval` until the client goes away or the peer is
// destroyed. A one-byte chunk trickles; a large one floods.
class TricklingPeer {
public:
    TricklingPeer(std::string head, std::string chunk, std::chrono::milliseconds interval)
        : head_(std::move(head)), chunk_(std::move(chunk)), interval_(interval) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            throw std::runtime_error("trickling peer: bind failed");
        }
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~TricklingPeer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    TricklingPeer(const TricklingPeer&) = delete;
    TricklingPeer& operator=(const TricklingPeer&) = delete;

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Waits (at most `limit`) until a request head has arrived.
    bool wait_for_request(std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
            if (requests_ > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    void serve() {
        while (!stopping_) {
            int conn = ::accept(listener_, nullptr, nullptr);
            if (conn < 0) return;
            timeval limit{5, 0};
            setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(conn, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            ++requests_;
            bool alive = ::send(conn, head_.data(), head_.size(), MSG_NOSIGNAL) >= 0;
            while (alive && !stopping_) {
                std::this_thread::sleep_for(interval_);
                alive = ::send(conn, chunk_.data(), chunk_.size(), MSG_NOSIGNAL) >= 0;
            }
            ::close(conn);
        }
    }

    std::string head_;
    std::string chunk_;
    std::chrono::milliseconds interval_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

// A port on 127.0.0.1 that is bound but never listens: connecting is refused.
class RefusingPort {
public:
    RefusingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            throw std::runtime_error("refusing port: bind failed");
        }
        port_ = ntohs(addr.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace varnel::testing

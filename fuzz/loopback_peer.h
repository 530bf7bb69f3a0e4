#pragma once
// A peer inside the fuzz program, on a port of 127.0.0.1, that answers every
// connection with the next answer from the fuzzer. It is every request's proxy
// too, so that a redirect to any host also ends there: nothing leaves the
// machine, and no name is looked up. kNextAnswer splits the input into the
// answers of successive connections (redirects, retries); a connection past the
// last gets none.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace varnel::fuzz {

inline constexpr std::string_view kNextAnswer = "\n--next answer--\n";

// Serves one connection at a time: writes the next answer, ends its side, then
// reads until the client lets go (each hop of a request is a transfer of its own).
class Peer {
public:
    Peer() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::perror("fuzz peer: no loopback listener");
            std::abort();
        }
        port_ = ntohs(address.sin_port);
        std::thread([this] { serve(); }).detach();
    }

    int port() const { return port_; }

    void load(std::string_view input) {
        std::lock_guard guard(mutex_);
        answers_.clear();
        next_ = 0;
        for (;;) {
            auto split = input.find(kNextAnswer);
            answers_.emplace_back(input.substr(0, split));
            if (split == std::string_view::npos) break;
            input.remove_prefix(split + kNextAnswer.size());
        }
    }

private:
    void serve() {
        for (;;) {
            int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            std::string answer;
            {
                std::lock_guard guard(mutex_);
                if (next_ < answers_.size()) answer = answers_[next_++];
            }
            for (std::size_t sent = 0; sent < answer.size();) {
                ssize_t n = send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            shutdown(connection, SHUT_WR);
            char sink[4096];
            while (recv(connection, sink, sizeof sink, 0) > 0) {
            }
            // A reset instead of an orderly close: no port waits in TIME_WAIT afterwards.
            linger reset{1, 0};
            setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            close(connection);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<std::string> answers_;
    std::size_t next_ = 0;
};

inline Peer& peer() {
    static Peer* instance = new Peer();  // serves until the process ends
    return *instance;
}

// Sends every request of this process through the peer.
inline void route_requests_to_peer() {
    std::string proxy = "http://127.0.0.1:" + std::to_string(peer().port());
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        setenv(name, proxy.c_str(), 1);
    }
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
}

}  // namespace varnel::fuzz

// The answer handling of the custom API transform and of the AI transforms' chat
// client on HTTP answers from the fuzzer: a peer inside this program, on a port of
// 127.0.0.1, answers every connection with the next answer. It is every request's
// proxy too, so that a redirect to any host also ends there: nothing leaves the
// machine, and no name is looked up. The first byte picks the consumer; the rest is the raw answer, status
// line and headers included. kNextAnswer splits it into the answers of successive
// connections (redirects, retries); a connection past the last gets none.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ai/service.h"
#include "fuzz_input.h"
#include "support/http.h"
#include "transforms/builtin/custom_api.h"
#include "transforms/catalogue.h"

namespace {

using namespace varnel;

constexpr std::string_view kNextAnswer = "\n--next answer--\n";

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
            std::perror("http_answer: no loopback listener");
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

Peer& peer() {
    static Peer* instance = new Peer();  // serves until the process ends
    return *instance;
}

constexpr const char* kBaseUrl = "http://fuzz.invalid/v1";

std::unique_ptr<transforms::TransformHandler> custom_api(std::optional<std::string> response_path) {
    transforms::builtin::CustomApiConfig config;
    config.url = std::string(kBaseUrl) + "/answer";
    config.api_key = "fuzz-key";
    config.response_path = std::move(response_path);
    auto shared = std::make_shared<support::FairRwLocked<transforms::builtin::CustomApiConfig>>(std::move(config));
    transforms::TransformInfo info;
    info.id = "custom_api";
    return std::make_unique<transforms::builtin::CustomApiTransform>(info, shared);
}

struct Consumers {
    std::vector<std::unique_ptr<transforms::TransformHandler>> all;

    Consumers() {
        all.push_back(custom_api(std::nullopt));
        all.push_back(custom_api("choices[0].message.content"));
        all.push_back(custom_api("data.items[1]"));
        // The AI transforms, on a service whose client answers from the peer and retries
        // at once: a rate-limited answer takes the next one, until they run out.
        ai::ClientSettings settings;
        settings.base_url = kBaseUrl;
        settings.backoff.initial_interval = std::chrono::milliseconds(0);
        settings.backoff.max_elapsed = std::chrono::hours(1);
        auto service = ai::make_shared_service(std::string(ai::kDefaultModel), settings);
        service->write()->set_api_key("fuzz-key");
        ai::ai_service().set(service);
        for (auto& transform : transforms::build_builtin_catalog()) {
            if (transform->info().runtime == transforms::RuntimeType::Ai) all.push_back(std::move(transform));
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_log();
    std::string proxy = "http://127.0.0.1:" + std::to_string(peer().port());
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        setenv(name, proxy.c_str(), 1);
    }
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Consumers consumers;
    if (size == 0) return -1;
    peer().load(fuzz::text_of(data + 1, size - 1));
    // Long enough for the summary, which refuses short texts before sending.
    auto content = transforms::ClipboardContent::plain(std::string(64, 'x'));
    auto result = consumers.all[data[0] % consumers.all.size()]->execute(content);
    if (!result) (void)result.error().display();
    return 0;
}

// The answer handling of the custom API transform and of the AI transforms' chat
// client: the HTTP answer comes from the fuzzer over a socket pair in place of a
// connection (no network). The first byte picks the consumer; the rest is the raw
// answer, status line and headers included. kNextAnswer splits it into the answers
// of successive connections (redirects, retries); a connection past the last gets
// an empty answer.
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ai/service.h"
#include "fuzz_input.h"
#include "support/http.h"
#include "transforms/builtin/custom_api.h"
#include "transforms/catalogue.h"

namespace {

using namespace varnel;

constexpr std::string_view kNextAnswer = "\n--next answer--\n";
// Within a socket pair's buffer, so that the whole answer is written before the request.
constexpr std::size_t kMaxAnswer = 100'000;

// The connections of one run: each takes the next answer.
class Peer {
public:
    explicit Peer(std::string_view input) {
        for (;;) {
            auto split = input.find(kNextAnswer);
            answers_.emplace_back(input.substr(0, split));
            if (split == std::string_view::npos) break;
            input.remove_prefix(split + kNextAnswer.size());
        }
    }
    ~Peer() {
        for (int fd : ends_) close(fd);
    }

    int connect() {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
        ends_.push_back(pair[1]);
        if (next_ < answers_.size()) {
            const std::string& answer = answers_[next_++];
            if (!answer.empty() && write(pair[1], answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) {
                close(pair[0]);
                return -1;
            }
        }
        shutdown(pair[1], SHUT_WR);  // the end of the answer
        return pair[0];
    }

private:
    std::vector<std::string> answers_;
    std::size_t next_ = 0;
    std::vector<int> ends_;
};

// The connector of every client below: the current run's peer.
Peer* current_peer = nullptr;
int connect_to_peer() { return current_peer ? current_peer->connect() : -1; }

constexpr std::string_view kUrl = "http://127.0.0.1:9/v1";

std::unique_ptr<transforms::TransformHandler> custom_api(std::optional<std::string> response_path) {
    transforms::builtin::CustomApiConfig config;
    config.url = std::string(kUrl) + "/answer";
    config.api_key = "fuzz-key";
    config.response_path = std::move(response_path);
    auto shared = std::make_shared<support::FairRwLocked<transforms::builtin::CustomApiConfig>>(std::move(config));
    transforms::TransformInfo info;
    info.id = "custom_api";
    return std::make_unique<transforms::builtin::CustomApiTransform>(
        info, shared, support::http::Client({}, connect_to_peer));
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
        settings.base_url = std::string(kUrl);
        settings.backoff.initial_interval = std::chrono::milliseconds(0);
        settings.backoff.max_elapsed = std::chrono::hours(1);
        settings.connector = connect_to_peer;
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
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Consumers consumers;
    if (size == 0 || size > kMaxAnswer) return -1;
    Peer peer(fuzz::text_of(data + 1, size - 1));
    current_peer = &peer;
    // Long enough for the summary, which refuses short texts before sending.
    auto content = transforms::ClipboardContent::plain(std::string(64, 'x'));
    auto result = consumers.all[data[0] % consumers.all.size()]->execute(content);
    if (!result) (void)result.error().display();
    current_peer = nullptr;
    return 0;
}

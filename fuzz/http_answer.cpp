// The answer handling of the custom API transform and of the AI transforms' chat
// client on HTTP answers from the fuzzer, served by the loopback peer. The first
// byte picks the consumer; the rest is the raw answer, status line and headers
// included (kNextAnswer splits it into the answers of successive connections).
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ai/service.h"
#include "base/http.h"
#include "fuzz_input.h"
#include "loopback_peer.h"
#include "transforms/builtin/custom_api.h"
#include "transforms/catalogue.h"

namespace {

using namespace varnel;

constexpr const char* kBaseUrl = "http://fuzz.invalid/v1";

std::unique_ptr<transforms::TransformHandler> custom_api(std::optional<std::string> response_path) {
    transforms::builtin::CustomApiConfig config;
    config.url = std::string(kBaseUrl) + "/answer";
    config.api_key = "fuzz-key";
    config.response_path = std::move(response_path);
    auto shared = std::make_shared<base::FairRwLocked<transforms::builtin::CustomApiConfig>>(std::move(config));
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
    fuzz::route_requests_to_peer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Consumers consumers;
    if (size == 0) return -1;
    fuzz::peer().load(fuzz::text_of(data + 1, size - 1));
    // Long enough for the summary, which refuses short texts before sending.
    auto content = transforms::ClipboardContent::plain(std::string(64, 'x'));
    auto result = consumers.all[data[0] % consumers.all.size()]->execute(content);
    if (!result) (void)result.error().display();
    return 0;
}

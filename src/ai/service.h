#pragma once
// The one AI chat service of the process. It is made once at start-up and
// published in a set-once holder; afterwards only its key changes. Chat requests
// hold the service's read lock for their whole length, so a key change (write
// lock) waits for the requests in flight, and later requests use the new key.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ai/chat_client.h"
#include "base/error.h"
#include "base/fair_lock.h"

namespace varnel::ai {

inline constexpr std::string_view kDefaultModel = "gpt-4o-mini";

class AiService {
public:
    explicit AiService(std::string model = std::string(kDefaultModel), ClientSettings settings = {});

    // Caller holds the write lock. A non-empty key (used unchanged) gets a new
    // client; none or an empty key leaves the service without one. Sends nothing.
    void set_api_key(const std::optional<std::string>& key);
    void clear_api_key() { set_api_key(std::nullopt); }
    bool has_client() const { return client_.has_value(); }
    const std::string& model() const { return model_; }

    // Caller holds the read lock for the whole call. The answer text, or a
    // Transform error whose message is meant for the user.
    Result<std::string> chat(std::string_view system, std::string_view user) const;

    std::string debug() const;  // never shows the key

private:
    std::string model_;
    ClientSettings settings_;
    std::optional<ChatClient> client_;
};

using LockedAiService = base::FairRwLocked<AiService>;
using SharedAiService = std::shared_ptr<LockedAiService>;

inline SharedAiService make_shared_service(std::string model = std::string(kDefaultModel),
                                           ClientSettings settings = {}) {
    return std::make_shared<LockedAiService>(std::move(model), std::move(settings));
}

// A set-once holder of the shared service: empty until filled, never emptied or replaced.
class AiServiceHolder {
public:
    // False (and the offered service dropped) when the holder is already filled.
    bool set(SharedAiService service);
    // The shared service, or null while the holder is empty. Never waits for a request.
    SharedAiService get() const;

private:
    mutable std::mutex mutex_;
    SharedAiService service_;
};

// The process-wide holder, filled by the application core at start-up.
AiServiceHolder& ai_service();

// The user's message for a failure of the client: a refused key (401), a rate
// limit (429 that is not an exhausted quota), a connection failure or time-out,
// or else the failure's own text.
std::string user_message_for_failure(const ChatFailure& failure);

}  // namespace varnel::ai

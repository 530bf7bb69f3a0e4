#pragma once
// A small client for OpenAI's chat-completions API: one POST per request, the key
// as a bearer token, and the retry of rate-limited answers with exponential
// back-off. Failures come back typed, with the text the user may be shown.
#include <nlohmann/json.hpp>

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/http.h"

namespace varnel::ai {

inline constexpr std::string_view kOpenAiBaseUrl = "https://api.openai.com/v1";

// How rate-limited requests are retried: each wait is the current interval give
// or take `randomization` of it; the interval grows by `multiplier` up to
// `max_interval`; no new try starts once `max_elapsed` has passed since the first.
struct BackoffPolicy {
    std::chrono::milliseconds initial_interval{500};
    double multiplier = 1.5;
    std::chrono::milliseconds max_interval{60'000};
    double randomization = 0.5;
    std::chrono::milliseconds max_elapsed{15 * 60'000};
};

// What a new client is made with. Only tests change the defaults.
struct ClientSettings {
    std::string base_url = std::string(kOpenAiBaseUrl);
    BackoffPolicy backoff;
    base::http::Timeouts timeouts;
};

struct ChatMessage {
    std::string role;  // "system" or "user"
    std::string content;
};

// Why a chat request brought no answer.
struct ChatFailure {
    // The HTTP layer's class of failure; `Other` when the service answered.
    base::http::Failure::Kind kind = base::http::Failure::Kind::Other;
    int status = 0;                // of the service's last answer; 0 when none arrived
    bool quota_exhausted = false;  // a 429 answer that waiting does not cure
    // "http error: ...", the service's error object, or "failed to deserialize
    // api response: ..."; never the key.
    std::string text;

    bool operator==(const ChatFailure&) const = default;
};

class ChatClient {
public:
    ChatClient(std::string api_key, ClientSettings settings);

    // The content of the answer's first choice (none when there is no choice or it
    // has no content), or the failure.
    std::expected<std::optional<std::string>, ChatFailure> create_chat_completion(
        std::string_view model, const std::vector<ChatMessage>& messages) const;

    std::string debug() const;  // never shows the key

private:
    base::http::Outcome send_with_retries(const base::http::Request& request) const;
    std::string without_key(std::string text) const;

    std::string api_key_;
    ClientSettings settings_;
    base::http::Client http_;
};

// The request body: the model and the messages, nothing else.
nlohmann::json chat_request_body(std::string_view model, const std::vector<ChatMessage>& messages);

// The first choice's content of a 2xx answer body, or "failed to deserialize api
// response: ..." when the body is not the expected JSON.
std::expected<std::optional<std::string>, std::string> parse_chat_answer(std::string_view body);

// The failure's text of a non-2xx answer body: "type: message (param: p) (code: c)"
// with absent parts left out, or the deserialize text when the body holds no
// error object.
std::string describe_error_answer(std::string_view body);

}  // namespace varnel::ai

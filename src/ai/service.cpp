/*
 * Sends a system and a user text as one chat request and words its failures for the user. The
 * presence of client_ is the sole sign that a key is set: set_api_key builds or drops it, and chat
 * refuses to run without it. AiService takes no lock itself, and the holder's mutex guards just
 * the shared pointer.
 */
#include "ai/service.h"

#include <fmt/format.h>

#include "base/debug_text.h"

namespace varnel::ai {

AiService::AiService(std::string model, ClientSettings settings)
    : model_(std::move(model)), settings_(std::move(settings)) {}

void AiService::set_api_key(const std::optional<std::string>& key) {
    if (!key || key->empty()) {
        client_.reset();
        return;
    }
    // settings_ is copied, not moved, so the next key's client gets the same settings.
    client_.emplace(*key, settings_);
}

Result<std::string> AiService::chat(std::string_view system, std::string_view user) const {
    if (!client_) {
        return std::unexpected(
            AppError::transform("AI API key not configured. Please add your OpenAI API key in Settings."));
    }
    std::vector<ChatMessage> messages = {{"system", std::string(system)}, {"user", std::string(user)}};
    auto answer = client_->create_chat_completion(model_, messages);
    if (!answer) return std::unexpected(AppError::transform(user_message_for_failure(answer.error())));
    // A successful answer may carry no content; an empty string still counts as content and is
    // returned.
    if (!*answer) return std::unexpected(AppError::transform("No response from AI"));
    return std::move(**answer);
}

std::string AiService::debug() const {
    return fmt::format("AiService {{ model: {}, client: {} }}", base::debug_quote(model_),
                       base::debug_optional(client_, [](const ChatClient& c) { return c.debug(); }));
}

std::string user_message_for_failure(const ChatFailure& failure) {
    using Kind = base::http::Failure::Kind;
    if (failure.status == 401) return "Invalid API key. Please check your OpenAI API key in Settings.";
    // An exhausted quota falls through to the last line, since trying again in a moment would not
    // help.
    if (failure.status == 429 && !failure.quota_exhausted) return "Rate limited. Please try again in a moment.";
    switch (failure.kind) {
        case Kind::Connect:
        case Kind::Timeout: return "Network error. Please check your internet connection.";
        case Kind::TooLarge:
        case Kind::Refused:
        case Kind::Other: break;
    }
    return "AI API error: " + failure.text;
}

bool AiServiceHolder::set(SharedAiService service) {
    std::lock_guard guard(mutex_);
    // Check and store share one lock, so of two concurrent callers just one gets true.
    if (service_) return false;
    service_ = std::move(service);
    return true;
}

SharedAiService AiServiceHolder::get() const {
    std::lock_guard guard(mutex_);
    return service_;
}

AiServiceHolder& ai_service() {
    static auto* holder = new AiServiceHolder();  // outlives every thread that may still ask at exit
    return *holder;
}

}  // namespace varnel::ai

// API keys of AI providers: the credential store holds the key, the configuration
// only the flag that one is stored, and the AI service's client the OpenAI key.
#include <string>

#include "app_core/app_core.h"
#include "base/debug_text.h"
#include "base/logging.h"

namespace varnel::app_core {
namespace {

// These operations are the bodies of the AI provider commands: their lines are
// the commands'.
constexpr std::string_view kLogTarget = "varnel::commands";

// ["anthropic", "openai"]
std::string provider_list_debug(const config::AiConfig& ai) {
    return base::debug_quoted_list(ai.providers | std::views::keys);
}

}  // namespace

Result<void> AppCore::set_ai_api_key(std::string_view provider, std::string_view key) {
    if (auto stored = services_.store_api_key(provider, key); !stored) return stored;
    log::info(kLogTarget, "Stored API key for provider '{}' in keychain", provider);

    // Read, change and save under one write lock, so a concurrent change of the AI
    // settings is neither lost nor undone.
    auto saved = config_store->change_ai_config([&](config::AiConfig& ai) {
        auto& entry = ai.providers[std::string(provider)];
        entry.api_key_set = true;
        entry.name = std::string(provider);
        ai.enabled = true;
        if (!ai.default_provider) ai.default_provider = std::string(provider);
        log::info(kLogTarget, "Saving AI config: enabled={}, default_provider={}, providers={}", ai.enabled,
                  base::debug_optional(ai.default_provider), provider_list_debug(ai));
    });
    if (!saved) return std::unexpected(saved.error());

    // The client talks to OpenAI only; another provider's key must never reach it.
    if (provider != kAiClientProvider) return {};
    if (auto service = services_.ai_holder->get()) {
        service->write()->set_api_key(std::string(key));
        log::info(kLogTarget, "Updated AI service with new API key for provider: {}", provider);
    }
    return {};
}

Result<void> AppCore::clear_ai_api_key(std::string_view provider) {
    if (auto deleted = services_.delete_api_key(provider); !deleted) return deleted;
    auto saved = config_store->change_ai_config([&](config::AiConfig& ai) {
        auto entry = ai.providers.find(provider);
        if (entry != ai.providers.end()) entry->second.api_key_set = false;
    });
    if (!saved) return std::unexpected(saved.error());

    // Clearing another provider's key leaves the OpenAI client working.
    if (provider != kAiClientProvider) return {};
    if (auto service = services_.ai_holder->get()) {
        service->write()->clear_api_key();
        log::info(kLogTarget, "Cleared AI service API key for provider: {}", provider);
    }
    return {};
}

}  // namespace varnel::app_core

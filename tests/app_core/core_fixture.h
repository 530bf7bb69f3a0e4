#pragma once
// Shared helpers of the application-state tests: an in-memory key store with
// failure switches, a private AI holder, and readers of the configuration folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app_core/app_core.h"
#include "common/files.h"
#include "common/temp_config.h"
#include "config/config_json.h"
#include "formats/json_reader.h"
#include "transforms/catalogue.h"

namespace varnel::testing {

// A credential store in memory. A set failure text makes that operation fail
// with the same Config texts the real store uses.
class FakeKeyStore {
public:
    struct State {
        std::mutex mutex;
        std::map<std::string, std::string> keys;
        std::optional<std::string> get_failure, store_failure, delete_failure;
        std::vector<std::string> reads;  // providers asked for, in order
    };

    FakeKeyStore() : state_(std::make_shared<State>()) {}

    State& state() { return *state_; }
    void put(const std::string& provider, const std::string& key) {
        std::lock_guard guard(state_->mutex);
        state_->keys[provider] = key;
    }
    std::optional<std::string> key(const std::string& provider) {
        std::lock_guard guard(state_->mutex);
        auto it = state_->keys.find(provider);
        return it == state_->keys.end() ? std::nullopt : std::optional(it->second);
    }
    std::vector<std::string> reads() {
        std::lock_guard guard(state_->mutex);
        return state_->reads;
    }

    // Services over this store and the given holder.
    app_core::CoreServices services(ai::AiServiceHolder& holder) const {
        app_core::CoreServices services;
        auto state = state_;
        services.get_api_key = [state](std::string_view provider) -> Result<std::optional<std::string>> {
            std::lock_guard guard(state->mutex);
            state->reads.emplace_back(provider);
            if (state->get_failure) return std::unexpected(AppError::config("Keychain error: " + *state->get_failure));
            auto it = state->keys.find(std::string(provider));
            if (it == state->keys.end()) return std::optional<std::string>();
            return std::optional(it->second);
        };
        services.store_api_key = [state](std::string_view provider, std::string_view key) -> Result<void> {
            std::lock_guard guard(state->mutex);
            if (state->store_failure) {
                return std::unexpected(AppError::config("Failed to store API key: " + *state->store_failure));
            }
            state->keys[std::string(provider)] = std::string(key);
            return {};
        };
        services.delete_api_key = [state](std::string_view provider) -> Result<void> {
            std::lock_guard guard(state->mutex);
            if (state->delete_failure) {
                return std::unexpected(AppError::config("Failed to delete API key: " + *state->delete_failure));
            }
            state->keys.erase(std::string(provider));
            return {};
        };
        services.ai_holder = &holder;
        return services;
    }

private:
    std::shared_ptr<State> state_;
};

// The configuration as the file holds it now.
inline config::AppConfig saved_config(const TempConfigHome& home) {
    std::string text = read_file(home.config_dir() / "config.json");
    auto config = config::parse_app_config(text);
    EXPECT_TRUE(config) << formats::json_error_text(config.error()) << "\n" << text;
    return config.value_or(config::AppConfig{});
}

// A started core on the current configuration home, with a private store and holder.
struct StartedCore {
    FakeKeyStore keys;
    ai::AiServiceHolder holder;
    std::shared_ptr<app_core::AppCore> core;

    StartedCore() {
        auto created = app_core::AppCore::create(keys.services(holder));
        EXPECT_TRUE(created) << created.error().display();
        if (created) core = *created;
    }
    app_core::AppCore* operator->() const { return core.get(); }
    explicit operator bool() const { return core != nullptr; }
};

// The builtins of this build that carry a catalogue default hotkey, in catalogue order.
inline std::vector<transforms::TransformInfo> registered_defaults(const transforms::TransformRegistry& registry) {
    std::vector<transforms::TransformInfo> out;
    for (const auto& info : transforms::builtin_descriptors()) {
        if (info.hotkey && registry.get(info.id)) out.push_back(info);
    }
    return out;
}

inline std::optional<std::string> descriptor_hotkey(const transforms::TransformRegistry& registry,
                                                   std::string_view id) {
    auto descriptor = registry.descriptor(id);
    EXPECT_TRUE(descriptor) << id;
    return descriptor ? descriptor->hotkey : std::nullopt;
}

}  // namespace varnel::testing

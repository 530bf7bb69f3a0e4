#pragma once
// API keys of AI providers in the desktop's credential store (the Secret Service),
// one entry per provider: service = the application identifier, user name =
// "api_key_" + the provider name exactly as given. There is deliberately no other
// place a key can go: without a credential store every operation fails. Key texts
// never reach the log or an error text.
//
// All calls block for the length of the store's D-Bus exchange and may be made
// from any thread; the store itself serialises calls for one entry.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace varnel::keychain {

// The credential store's own description of a failure.
struct StoreError {
    std::string message;
};
template <typename T>
using StoreResult = std::expected<T, StoreError>;

// One credential-store entry. Holding one does not touch the store.
class Entry {
public:
    const std::string& service() const { return service_; }
    const std::string& user() const { return user_; }

    // The secret, or none when the store has no such entry.
    StoreResult<std::optional<std::string>> get_password() const;
    // Creates the entry or replaces its secret.
    StoreResult<void> set_password(std::string_view secret) const;
    // Removes the entry; false when there was none.
    StoreResult<bool> delete_credential() const;

private:
    friend StoreResult<Entry> entry(std::string_view user);
    Entry(std::string service, std::string user) : service_(std::move(service)), user_(std::move(user)) {}

    std::string service_;
    std::string user_;
};

// The entry of the application's service with this user name. Refuses names the
// store cannot hold exactly (not UTF-8, or with a NUL character).
StoreResult<Entry> entry(std::string_view user);

// The provider's key, or none when none is stored. Errors are Config errors:
// "Keychain error: ..." or "Failed to get API key: ...".
Result<std::optional<std::string>> get_api_key(std::string_view provider);
// Stores (or replaces) the provider's key, an empty one included.
Result<void> store_api_key(std::string_view provider, std::string_view key);
// Removes the provider's key; removing a key that was never stored succeeds.
Result<void> delete_api_key(std::string_view provider);

}  // namespace varnel::keychain

/*
 * Reads, writes and removes provider keys through libsecret's blocking calls. The three API-key
 * functions turn the provider into a user name, obtain a checked Entry from entry(), and call one
 * of its methods, which look the secret up by service and user name. Failures travel as StoreError
 * inside this layer and become Config errors, with a prefix naming the failed step, only at the
 * outer functions. Nothing is cached, so each call asks the store again.
 */
#include "keychain/keychain.h"

#include <libsecret/secret.h>

#include <memory>

#include "base/logging.h"
#include "base/utf8.h"
#include "keychain/identity.h"

namespace varnel::keychain {
namespace {

constexpr std::string_view kLogTarget = "varnel::keychain";

// The attribute names here must match those passed in the lookup, store and clear calls, and the
// null name ends the list. Without special flags libsecret also matches the schema name, so
// renaming it would hide keys already stored.
const SecretSchema* schema() {
    static const SecretSchema kSchema = {
        kAppIdentifier,
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &kSchema;
}

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};

// A failed call with a GError, or one that reported failure without saying why.
StoreError store_error(GError* raw) {
    // Takes ownership of the GError, so callers must not free it; a null one is allowed and gets
    // the fallback text.
    std::unique_ptr<GError, ErrorFree> error(raw);
    if (!error || !error->message || !*error->message) return StoreError{"the credential store gave no reason"};
    return StoreError{error->message};
}

std::optional<std::string_view> invalid_text_reason(std::string_view text) {
    if (!base::utf8::is_valid(text)) return "is not valid UTF-8 text";
    if (text.find('\0') != std::string_view::npos) return "contains a NUL character";
    return std::nullopt;
}

// The provider \"acme\" gives \"api_key_acme\"; case and spaces are kept, so \"Acme\" is a
// different entry.
std::string user_name(std::string_view provider) { return "api_key_" + std::string(provider); }

AppError config_error(std::string_view prefix, const StoreError& error) {
    return AppError::config(std::string(prefix) + error.message);
}

}  // namespace

StoreResult<Entry> entry(std::string_view user) {
    // The store's attributes are C strings of UTF-8: anything else would be cut
    // short or refused, and could name another entry.
    if (auto reason = invalid_text_reason(user)) {
        return std::unexpected(StoreError{"the entry name " + std::string(*reason)});
    }
    return Entry(kAppIdentifier, std::string(user));
}

StoreResult<std::optional<std::string>> Entry::get_password() const {
    GError* error = nullptr;
    // The attributes are name and value pairs closed by a null pointer; dropping that last
    // argument would make libsecret read past the list.
    std::unique_ptr<SecretValue, ValueUnref> value(secret_password_lookup_binary_sync(
        schema(), nullptr, &error, "service", service_.c_str(), "username", user_.c_str(), nullptr));
    if (error) return std::unexpected(store_error(error));
    // A null value without an error means that no entry matched, which is a normal answer and not
    // a failure.
    if (!value) return std::optional<std::string>();
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // The length is used rather than a terminating NUL, so a secret with a NUL inside comes back
    // whole; null bytes become an empty string.
    std::string secret(bytes ? bytes : "", bytes ? length : 0);
    // Another program may have written bytes under our name; keys are texts here.
    if (!base::utf8::is_valid(secret)) {
        return std::unexpected(StoreError{"the stored secret is not valid UTF-8 text"});
    }
    return std::optional<std::string>(std::move(secret));
}

StoreResult<void> Entry::set_password(std::string_view secret) const {
    // Unlike an entry name, a secret may contain NUL characters, because it is handed over with
    // its length.
    if (!base::utf8::is_valid(secret)) return std::unexpected(StoreError{"the secret is not valid UTF-8 text"});
    std::unique_ptr<SecretValue, ValueUnref> value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    std::string label = user_ + "." + service_;
    GError* error = nullptr;
    gboolean stored = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                        value.get(), nullptr, &error, "service", service_.c_str(),
                                                        "username", user_.c_str(), nullptr);
    // A false result without a GError still counts as a failure; store_error then supplies its
    // fallback text.
    if (!stored || error) return std::unexpected(store_error(error));
    return {};
}

StoreResult<bool> Entry::delete_credential() const {
    GError* error = nullptr;
    gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service", service_.c_str(),
                                                  "username", user_.c_str(), nullptr);
    // The clear call returns false both on failure and when nothing matched, so the error has to
    // be tested first to tell the two apart.
    if (error) return std::unexpected(store_error(error));
    return removed != FALSE;
}

Result<std::optional<std::string>> get_api_key(std::string_view provider) {
    auto opened = entry(user_name(provider));
    if (!opened) return std::unexpected(config_error("Keychain error: ", opened.error()));
    auto key = opened->get_password();
    if (!key) return std::unexpected(config_error("Failed to get API key: ", key.error()));
    return std::move(*key);
}

Result<void> store_api_key(std::string_view provider, std::string_view key) {
    auto opened = entry(user_name(provider));
    if (!opened) return std::unexpected(config_error("Keychain error: ", opened.error()));
    if (auto stored = opened->set_password(key); !stored) {
        return std::unexpected(config_error("Failed to store API key: ", stored.error()));
    }
    log::info(kLogTarget, "Stored API key for provider: {}", provider);
    return {};
}

Result<void> delete_api_key(std::string_view provider) {
    auto opened = entry(user_name(provider));
    if (!opened) return std::unexpected(config_error("Keychain error: ", opened.error()));
    auto removed = opened->delete_credential();
    if (!removed) return std::unexpected(config_error("Failed to delete API key: ", removed.error()));
    // A delete that found no entry succeeds too, but leaves no log line.
    if (*removed) log::info(kLogTarget, "Deleted API key for provider: {}", provider);
    return {};
}

}  // namespace varnel::keychain

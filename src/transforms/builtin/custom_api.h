#pragma once
// The custom HTTP API transform: sends the text to an endpoint the user
// configures and answers with the reply, or with one value picked out of a JSON
// reply. Its settings live only in memory, behind a fair reader-writer lock that
// every run holds across the whole exchange, so a settings change waits for the
// runs in flight and later runs see the new record.
#include <nlohmann/json.hpp>

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/fair_lock.h"
#include "base/http.h"
#include "transforms/model.h"

namespace varnel::transforms::builtin {

struct CustomApiConfig {
    std::string url;  // empty: not configured
    std::string method = "POST";
    std::string api_key_header = "Authorization";
    std::string api_key;                                  // sent only when not empty
    std::string template_text = R"({"prompt": "{input}"})";  // the JSON key "template"
    std::optional<std::string> response_path;
    std::map<std::string, std::string> headers;

    // The record every start of the program begins with.
    static CustomApiConfig defaults() { return {}; }

    bool operator==(const CustomApiConfig&) const = default;
    std::string debug() const;  // the key and the header values are redacted
};

// The JSON form the settings page exchanges: the seven keys in field order.
nlohmann::ordered_json custom_api_config_to_json(const CustomApiConfig& config);
// Reads that form: every key required except "response_path" (missing or null
// mean none), other keys ignored; an array of exactly the seven values in field
// order is accepted too. The error names the problem ("missing field `url`").
std::expected<CustomApiConfig, std::string> custom_api_config_from_json(const nlohmann::json& value);

using SharedCustomApiConfig = std::shared_ptr<base::FairRwLocked<CustomApiConfig>>;

class CustomApiTransform final : public TransformHandler {
public:
    explicit CustomApiTransform(TransformInfo info,
                                SharedCustomApiConfig config = std::make_shared<base::FairRwLocked<CustomApiConfig>>(),
                                base::http::Client client = base::http::Client());

    std::string debug() const override;
    const TransformInfo& info() const override { return info_; }
    Result<TransformResult> execute(const ClipboardContent& content) const override;

    // A copy of the record, taken under the read lock.
    CustomApiConfig get_config() const;
    // Replaces the record under the write lock (waits for the runs in flight).
    void set_config(CustomApiConfig config) const;

    const SharedCustomApiConfig& config() const { return config_; }
    const base::http::Client& client() const { return client_; }

private:
    TransformInfo info_;
    SharedCustomApiConfig config_;
    base::http::Client client_;
};

// Walks a JSON value along a path such as "choices[0].message.content" and renders
// what it finds: a string as its text, anything else as compact JSON.
std::optional<std::string> lookup_json_path(const nlohmann::json& value, std::string_view path);

std::unique_ptr<TransformHandler> make_custom_api(TransformInfo info);

}  // namespace varnel::transforms::builtin

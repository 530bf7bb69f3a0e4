// The custom API commands: the custom API transform's settings (memory only) and
// one trial request to an endpoint the settings page describes.
#include <fmt/format.h>

#include "app_core/app_core.h"
#include "base/http.h"
#include "base/lines.h"
#include "base/size_caps.h"
#include "base/unicode.h"
#include "commands/args.h"
#include "commands/bodies.h"
#include "formats/json_parse.h"
#include "transforms/builtin/custom_api.h"

namespace varnel::commands::bodies {

namespace {

namespace http = base::http;

constexpr std::string_view kTestText = "Hello, this is a test message.";
constexpr std::string_view kPlaceholder = "{{content}}";

struct TrialArgs {
    std::string url;
    std::string method;
    std::optional<std::string> auth_header;
    std::optional<std::string> auth_value;
    std::optional<std::string> query_param;
    std::optional<std::string> body_template;
};

http::Method method_of(std::string_view upper) {
    if (upper == "GET") return http::Method::Get;
    if (upper == "PUT") return http::Method::Put;
    if (upper == "PATCH") return http::Method::Patch;
    if (upper == "DELETE") return http::Method::Delete;
    return http::Method::Post;
}

// The URL Standard's scheme: an ASCII letter, then letters, digits, "+", "-" or
// ".", then ":". Without one a URL is relative.
std::optional<std::string> scheme_of(std::string_view url) {
    auto colon = url.find(':');
    if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
    auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!is_alpha(url[0])) return std::nullopt;
    for (char c : url.substr(1, colon - 1)) {
        if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    return std::string(url.substr(0, colon));
}

// The GET test's target: the URL with the test text as one more query pair.
std::expected<std::string, std::string> url_with_query(const std::string& url, const std::string& name) {
    auto scheme = scheme_of(url);
    if (!scheme) return std::unexpected(std::string("relative URL without a base"));
    auto target = http::append_query_pair(url, name, kTestText);
    if (target) return target;
    // A URL of another scheme parses; it is the client that refuses it.
    std::string lower = base::unicode::to_lower(*scheme);
    if (lower != "http" && lower != "https") return std::unexpected("Request failed: " + target.error());
    return target;
}

Answer run_trial(const TrialArgs& trial, const http::Timeouts& timeouts) {
    std::string upper = base::unicode::to_upper(trial.method);
    bool get_test = upper == "GET";

    http::Request request;
    request.method = method_of(upper);
    request.url = trial.url;
    if (get_test && trial.query_param) {
        auto target = url_with_query(trial.url, *trial.query_param);
        if (!target) return Answer::error(target.error());
        request.url = std::move(*target);
    }
    bool authenticated = trial.auth_header && trial.auth_value && !trial.auth_value->empty();
    if (authenticated) request.headers.push_back({*trial.auth_header, *trial.auth_value, true});
    if (!get_test) {
        request.headers.push_back({"Content-Type", "application/json", false});
        // Without a template the body is empty, but there is one: a request
        // without a body would go out as GET.
        request.body = trial.body_template
                           ? base::lines::replace_all(*trial.body_template, kPlaceholder, kTestText)
                           : std::string();
    }

    http::Client client(timeouts);
    auto response = client.send(request);
    if (!response) return Answer::error("Request failed: " + response.error().message);
    if (response->body_error) return Answer::error(response->body_error->message);
    if (!response->success()) {
        // An endpoint may quote the key back in its error page; our texts never carry it.
        std::string body = authenticated
                               ? base::lines::replace_all(response->body, *trial.auth_value, "<redacted>")
                               : response->body;
        return Answer::error(fmt::format("HTTP {}: {}", response->status, base::first_chars(body)));
    }
    auto parsed = formats::json::parse(response->body);
    if (!parsed) return Answer::value(nlohmann::json{{"raw", response->body}});
    return Answer::value(*parsed);
}

}  // namespace

Answer get_custom_api_config(const Call& call) {
    return Answer::value(transforms::builtin::custom_api_config_to_json(call.state().get_custom_api_config()));
}

Answer set_custom_api_config(const Call& call) {
    using transforms::builtin::CustomApiConfig;
    auto read = args::read(call.command, call.args,
                           args::Record<CustomApiConfig>{"config", transforms::builtin::custom_api_config_from_json});
    if (!read) return Answer::error(read.error());
    return done_or_error(call.state().set_custom_api_config(std::move(std::get<0>(*read))));
}

Answer test_custom_api(const Call& call) {
    auto read = args::read(call.command, call.args, args::Text{"url"}, args::Text{"method"},
                           args::OptionalText{"authHeader"}, args::OptionalText{"authValue"},
                           args::OptionalText{"queryParam"}, args::OptionalText{"bodyTemplate"});
    if (!read) return Answer::error(read.error());
    auto& [url, method, auth_header, auth_value, query_param, body_template] = *read;
    return run_trial(TrialArgs{std::move(url), std::move(method), std::move(auth_header), std::move(auth_value),
                               std::move(query_param), std::move(body_template)},
                     call.context.http_timeouts);
}

}  // namespace varnel::commands::bodies

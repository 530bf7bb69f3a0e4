/*
 * Sends chat messages to the /chat/completions path of the configured base URL and turns the
 * answer into the first choice's text or a ChatFailure. create_chat_completion builds the request
 * and hands it to send_with_retries, which repeats it while the answer is a passing rate limit.
 * The final status then decides whether parse_chat_answer or describe_error_answer reads the body.
 * Every failure text goes through without_key before it leaves create_chat_completion.
 */
#include "ai/chat_client.h"

#include <fmt/format.h>

#include <algorithm>
#include <random>
#include <thread>

#include "base/lines.h"
#include "base/size_caps.h"
#include "formats/json_parse.h"

namespace varnel::ai {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kDeserializeFailure = "failed to deserialize api response: ";

std::string deserialize_failure(std::string_view why) { return std::string(kDeserializeFailure) + std::string(why); }

// A text field, or the compact JSON of any other present value; null counts as absent.
std::optional<std::string> field_text(const json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
    // throw. A numeric code of 42 comes back as "42".
    return it->dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<std::string> error_type(std::string_view body) {
    auto document = formats::json::parse(body);
    if (!document || !document->is_object()) return std::nullopt;
    auto error = document->find("error");
    if (error == document->end() || !error->is_object()) return std::nullopt;
    return field_text(*error, "type");
}

// An empty optional is unequal to any text, so a body that is not JSON or has no error type counts
// as no quota answer, and its 429 is retried.
bool is_quota_answer(std::string_view body) { return error_type(body) == "insufficient_quota"; }

// Spreads the wait around the interval so that clients do not retry in step: 1000 ms with a
// randomization of 0.5 gives 500 to 1500 ms, cut to whole milliseconds. An interval of 0 stays 0.
// The engine is per thread, so concurrent calls need no lock.
std::chrono::milliseconds randomized(std::chrono::milliseconds interval, double randomization) {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    double base = static_cast<double>(interval.count());
    std::uniform_real_distribution<double> spread(base * (1.0 - randomization), base * (1.0 + randomization));
    return std::chrono::milliseconds(static_cast<long long>(spread(engine)));
}

}  // namespace

// http_ is built from settings_, not from the moved-from parameter, so the class has to declare
// settings_ before http_: members are initialised in declaration order.
ChatClient::ChatClient(std::string api_key, ClientSettings settings)
    : api_key_(std::move(api_key)), settings_(std::move(settings)), http_(settings_.timeouts) {}

json chat_request_body(std::string_view model, const std::vector<ChatMessage>& messages) {
    // Starting from an explicit array makes an empty message list go out as [] and not as null.
    json list = json::array();
    for (const auto& m : messages) list.push_back({{"role", m.role}, {"content", m.content}});
    return {{"model", model}, {"messages", std::move(list)}};
}

// An error means the body has the wrong shape; an empty optional means a well-formed answer whose
// first choice has no text, or one with no choices at all.
std::expected<std::optional<std::string>, std::string> parse_chat_answer(std::string_view body) {
    auto document = formats::json::parse(body);
    if (!document) return std::unexpected(deserialize_failure(document.error()));
    if (!document->is_object()) return std::unexpected(deserialize_failure("expected an object"));
    auto choices = document->find("choices");
    if (choices == document->end()) return std::unexpected(deserialize_failure("missing field `choices`"));
    if (!choices->is_array()) return std::unexpected(deserialize_failure("`choices` is not an array"));
    std::optional<std::string> first;
    // Every choice is checked although only the first supplies the text, so a malformed second
    // choice fails the whole answer.
    for (std::size_t i = 0; i < choices->size(); ++i) {
        const json& choice = (*choices)[i];
        auto message = choice.is_object() ? choice.find("message") : choice.end();
        if (!choice.is_object() || message == choice.end() || !message->is_object()) {
            return std::unexpected(deserialize_failure(fmt::format("choice {} has no message object", i)));
        }
        auto content = message->find("content");
        bool has_text = content != message->end() && content->is_string();
        // Missing and null content are both accepted as no text; a number, list or object is an
        // error.
        if (content != message->end() && !content->is_null() && !has_text) {
            return std::unexpected(deserialize_failure(fmt::format("content of choice {} is not a string", i)));
        }
        if (i == 0 && has_text) first = content->get<std::string>();
    }
    return first;
}

// Joins the parts that are present with single spaces: type "bad_request", message "no such model"
// and code "m1" give "bad_request: no such model (code: m1)". Only the message is required; a body
// without it yields a deserialize failure text.
std::string describe_error_answer(std::string_view body) {
    auto document = formats::json::parse(body);
    if (!document) return deserialize_failure(document.error());
    auto error = document->is_object() ? document->find("error") : document->end();
    if (!document->is_object() || error == document->end() || !error->is_object()) {
        return deserialize_failure("missing field `error`");
    }
    auto message = error->find("message");
    if (message == error->end() || !message->is_string()) {
        return deserialize_failure("missing field `message`");
    }
    std::vector<std::string> parts;
    if (auto type = field_text(*error, "type")) parts.push_back(*type + ":");
    parts.push_back(message->get<std::string>());
    if (auto param = field_text(*error, "param")) parts.push_back("(param: " + *param + ")");
    if (auto code = field_text(*error, "code")) parts.push_back("(code: " + *code + ")");
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) text += ' ';
        text += part;
    }
    return text;
}

// Only a 429 that is not about quota is tried again. When the time runs out, that last 429 is
// returned as an ordinary outcome, and the caller turns it into a failure.
base::http::Outcome ChatClient::send_with_retries(const base::http::Request& request) const {
    const BackoffPolicy& policy = settings_.backoff;
    auto started = Clock::now();
    auto interval = policy.initial_interval;
    for (;;) {
        auto outcome = http_.send(request);
        if (!outcome) return outcome;
        // Checked before the status, so a body that failed to arrive is reported as a failure and
        // never parsed.
        if (outcome->body_error) return std::unexpected(*outcome->body_error);
        if (outcome->status != 429 || is_quota_answer(outcome->body)) return outcome;

        auto wait = randomized(interval, policy.randomization);
        // The coming wait counts against the limit, as does time spent in earlier requests: with a
        // limit of 60 s, 59 s gone and a wait of 2 s, it gives up at once instead of sleeping past
        // the limit.
        if (Clock::now() - started + wait > policy.max_elapsed) return outcome;
        std::this_thread::sleep_for(wait);
        // Growth starts from the plain interval, not the randomized wait, so the spread does not
        // build up: 500 ms with a multiplier of 1.5 becomes 750, then 1125, until max_interval
        // caps it.
        auto grown = std::chrono::milliseconds(static_cast<long long>(interval.count() * policy.multiplier));
        interval = std::min(grown, policy.max_interval);
    }
}

std::expected<std::optional<std::string>, ChatFailure> ChatClient::create_chat_completion(
    std::string_view model, const std::vector<ChatMessage>& messages) const {
    base::http::Request request;
    request.method = base::http::Method::Post;
    request.url = settings_.base_url + "/chat/completions";
    request.headers = {{"Authorization", "Bearer " + api_key_, true}, {"Content-Type", "application/json", false}};
    // Message text with invalid UTF-8 is sent with replacement characters; a strict dump would
    // throw out of this call.
    request.body = chat_request_body(model, messages).dump(-1, ' ', false, json::error_handler_t::replace);

    auto response = send_with_retries(request);
    if (!response) {
        const auto& failure = response.error();
        return std::unexpected(
            ChatFailure{failure.kind, failure.status, false, without_key("http error: " + failure.message)});
    }
    if (!response->success()) {
        // Repeats the test that ended the retries, so the caller can tell a used-up quota from a
        // rate limit that outlasted them.
        bool quota = response->status == 429 && is_quota_answer(response->body);
        return std::unexpected(ChatFailure{base::http::Failure::Kind::Other, response->status, quota,
                                           without_key(describe_error_answer(response->body))});
    }
    auto answer = parse_chat_answer(response->body);
    if (!answer) {
        return std::unexpected(
            ChatFailure{base::http::Failure::Kind::Other, response->status, false, without_key(answer.error())});
    }
    return std::move(*answer);
}

// A service may quote the key back in its error texts; ours never carry it. The
// texts reach the log and a notification, so a long one keeps only its start.
std::string ChatClient::without_key(std::string text) const {
    // The key is replaced before the text is shortened. The other way round, a key lying across
    // the cut would leave its first part behind, which no longer matches.
    return std::string(base::first_chars(base::lines::replace_all(text, api_key_, "<redacted>")));
}

std::string ChatClient::debug() const {
    return fmt::format("ChatClient {{ base_url: \"{}\", api_key: <redacted>, http: {} }}", settings_.base_url,
                       http_.debug());
}

}  // namespace varnel::ai

/*
 * Sends the clipboard text to a configured HTTP endpoint and turns its response into the
 * transform's result. A run takes a read lock on the shared settings, builds the request from the
 * template, headers and method, sends it, and picks the answer out of the body by a JSON path. The
 * settings can be replaced between runs and converted to and from JSON. Refused requests give a
 * failed result with the status, while transport trouble is returned as a network error.
 */
#include "transforms/builtin/custom_api.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "base/debug_text.h"
#include "base/lines.h"
#include "base/size_caps.h"
#include "base/unicode.h"
#include "formats/json_parse.h"
#include "formats/record_reader.h"

namespace varnel::transforms::builtin {
namespace {

using nlohmann::json;
using base::debug_quote;
namespace http = base::http;

constexpr std::string_view kNotConfigured =
    "Custom API Transform is not configured. Please set the API URL in Settings.";
// The settings page keeps the name of a GET request's query parameter here; it
// is never sent as a header.
constexpr std::string_view kQueryParamEntry = "X-Query-Param";
// Tried in this order when no response path is configured; the first one present in the response
// wins.
constexpr std::array<std::string_view, 5> kDefaultAnswerPaths = {"choices[0].message.content", "result", "output",
                                                                  "text", "content"};

// Ignores case, so an entry spelled x-query-param is also kept out of the sent headers.
bool is_query_param_entry(std::string_view name) {
    return base::lines::equals_ignoring_ascii_case(name, kQueryParamEntry);
}

// Case does not matter, and a name not listed here, an empty one included, is sent as POST.
http::Method method_of(std::string_view name) {
    std::string upper = base::unicode::to_upper(name);
    if (upper == "GET") return http::Method::Get;
    if (upper == "PUT") return http::Method::Put;
    if (upper == "PATCH") return http::Method::Patch;
    if (upper == "DELETE") return http::Method::Delete;
    return http::Method::Post;
}

bool is_json_media_type(std::string_view value) {
    // Parameters after the semicolon are cut off before comparing: "application/json;
    // charset=utf-8" counts as JSON, and so does "application/problem+json" through its suffix.
    std::string_view type = value.substr(0, value.find(';'));
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
    std::string lower = base::lines::lower_ascii(type);
    return lower == "application/json" || (lower.starts_with("application/") && lower.ends_with("+json"));
}

// The text as it stands inside a JSON string, without the quotes.
std::string json_string_body(std::string_view text) {
    // With the replace handler, invalid UTF-8 becomes the replacement character; the default
    // handler would throw on it.
    std::string quoted = json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
    // A dumped string always has its two quotes, so the size is at least 2 and the subtraction
    // cannot wrap.
    return quoted.substr(1, quoted.size() - 2);
}

// Replaces "{input}" and "{{content}}" in one left-to-right pass, so that text
// that itself holds a placeholder is never replaced again.
std::string fill_template(std::string_view template_text, std::string_view text) {
    static constexpr std::array<std::string_view, 2> kPlaceholders = {"{input}", "{{content}}"};
    std::string out;
    std::size_t pos = 0;
    while (pos < template_text.size()) {
        bool replaced = false;
        for (std::string_view placeholder : kPlaceholders) {
            if (template_text.substr(pos).starts_with(placeholder)) {
                out += text;
                // Moves past the placeholder in the template only; the inserted text is never
                // scanned. A clipboard text of "{{content}}" therefore arrives in the body as
                // those very characters.
                pos += placeholder.size();
                replaced = true;
                break;
            }
        }
        // A brace that starts no placeholder is copied like any other character, so the JSON
        // braces of a template survive.
        if (!replaced) out += template_text[pos++];
    }
    return out;
}

// Builds the request from the settings without sending it. GET carries the text in the URL's
// query, the other methods in the body.
Result<http::Request> build_request(const CustomApiConfig& config, std::string_view text) {
    http::Request request;
    request.method = method_of(config.method);
    request.url = config.url;
    if (!config.api_key.empty()) request.headers.push_back({config.api_key_header, config.api_key, true});

    std::optional<std::string> query_name;
    for (const auto& [name, value] : config.headers) {
        if (is_query_param_entry(name)) {
            // The first entry with a non-empty value names the parameter. Matching entries are
            // skipped as headers even when empty or when the method is not GET.
            if (!query_name && !value.empty()) query_name = value;
            continue;
        }
        request.headers.push_back({name, value, true});
    }

    // GET returns early, so the template and the default content type play no part in it. Without
    // a parameter name the configured URL goes out unchanged.
    if (request.method == http::Method::Get) {
        if (query_name) {
            auto url = http::append_query_pair(config.url, *query_name, text);
            if (!url) return std::unexpected(AppError::network(url.error()));
            request.url = std::move(*url);
        }
        return request;
    }
    auto content_type = config.headers.find("Content-Type");
    if (content_type == config.headers.end()) request.headers.push_back({"Content-Type", "application/json", false});
    // Must agree with the header that is sent: JSON is assumed when the default was added,
    // otherwise the configured value decides.
    bool json_body = content_type == config.headers.end() || is_json_media_type(content_type->second);
    // In a JSON body the text is escaped so that quotes and line breaks cannot end the string
    // around the placeholder. Template {"q":"{input}"} with the text a "b" gives {"q":"a \"b\""}.
    // Other media types receive the text as it is.
    request.body = fill_template(config.template_text, json_body ? json_string_body(text) : std::string(text));
    return request;
}

// Falls back to the whole body when it is not JSON or when no path leads anywhere.
std::string extract_answer(const std::string& body, const std::optional<std::string>& response_path) {
    auto document = formats::json::parse(body);
    if (!document) return body;
    // A configured path is the only one tried; the default paths are not consulted when it finds
    // nothing.
    if (response_path) return lookup_json_path(*document, *response_path).value_or(body);
    for (std::string_view path : kDefaultAnswerPaths) {
        if (auto found = lookup_json_path(*document, path)) return *found;
    }
    return body;
}

// Digits with one optional leading "+", fitting 64 bits unsigned.
std::optional<std::uint64_t> parse_index(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Requires the number to reach the end of the text, so "3x" is refused instead of being read
    // as 3.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Adapts the record reader's text field to the form map_of needs, returning the value instead of
// filling a variable.
formats::records::Read<std::string> read_header_value(const formats::SourceValue& value) {
    std::string out;
    if (auto read = formats::records::text(out)(value); !read) return std::unexpected(read.error());
    return out;
}

// Takes no sign, so a dotted "+1" is looked up as a key, while parse_index accepts it inside
// brackets.
bool is_decimal(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Returns a pointer into the document rather than a copy, valid only as long as the document is.
// Null stands for a missing key and also for a value that is not an object; the argument itself
// must not be null.
const json* member(const json* value, std::string_view name) {
    if (!value->is_object()) return nullptr;
    auto it = value->find(name);
    return it == value->end() ? nullptr : &*it;
}

}  // namespace

// Header values are hidden along with the key, since a header can carry a credential too. Empty
// ones are shown as "", so the text still tells whether something was set.
std::string CustomApiConfig::debug() const {
    std::string header_list;
    for (const auto& [name, value] : headers) {
        if (!header_list.empty()) header_list += ", ";
        header_list += debug_quote(name) + ": " + (value.empty() ? "\"\"" : "<redacted>");
    }
    return fmt::format(
        "CustomApiConfig {{ url: {}, method: {}, api_key_header: {}, api_key: {}, template: {}, response_path: {}, "
        "headers: {{{}}} }}",
        debug_quote(url), debug_quote(method), debug_quote(api_key_header),
        api_key.empty() ? "\"\"" : "<redacted>", debug_quote(template_text),
        base::debug_optional(response_path), header_list);
}

// Unlike debug(), this writes the real key and header values, because custom_api_config_from_json
// has to read them back. The field names must match in both functions.
nlohmann::ordered_json custom_api_config_to_json(const CustomApiConfig& config) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["url"] = config.url;
    out["method"] = config.method;
    out["api_key_header"] = config.api_key_header;
    out["api_key"] = config.api_key;
    out["template"] = config.template_text;
    out["response_path"] = config.response_path ? nlohmann::ordered_json(*config.response_path) : nullptr;
    // Created before the loop so that settings without headers still write an empty object; the
    // reader requires this field.
    out["headers"] = nlohmann::ordered_json::object();
    for (const auto& [name, value] : config.headers) out["headers"][name] = value;
    return out;
}

std::expected<CustomApiConfig, std::string> custom_api_config_from_json(const json& value) {
    using namespace formats::records;
    auto source = formats::to_source_value(value);
    if (!source) return std::unexpected(source.error().message);
    CustomApiConfig config;
    // Each entry refers to a member of the local config, which read_record fills in. On failure
    // that config is dropped, so the caller never sees it half filled.
    const Field fields[] = {
        {"url", Need::Required, text(config.url)},
        {"method", Need::Required, text(config.method)},
        {"api_key_header", Need::Required, text(config.api_key_header)},
        {"api_key", Need::Required, text(config.api_key)},
        {"template", Need::Required, text(config.template_text)},
        {"response_path", Need::Optional, optional_text(config.response_path)},
        {"headers", Need::Required, map_of<std::string>(config.headers, read_header_value)},
    };
    if (auto read = read_record(*source, {"CustomApiConfig", Forms::ObjectOrArray}, fields); !read) {
        return std::unexpected(read.error().message);
    }
    return config;
}

CustomApiTransform::CustomApiTransform(TransformInfo info, SharedCustomApiConfig config, http::Client client)
    : info_(std::move(info)), config_(std::move(config)), client_(std::move(client)) {}

std::string CustomApiTransform::debug() const {
    // A debug form must never wait behind a settings change.
    auto guard = config_->try_read();
    std::string config_text = guard ? (*guard)->debug() : std::string("<locked>");
    return fmt::format("CustomApiTransform {{ info: {}, config: {}, client: {} }}", info_.debug(), config_text,
                       client_.debug());
}

// Returns a copy made under the read lock, so later changes do not reach the caller.
CustomApiConfig CustomApiTransform::get_config() const { return *config_->read(); }

// The write lock lasts for this one statement. Calling it from inside a run would wait for that
// same run to finish.
void CustomApiTransform::set_config(CustomApiConfig config) const { *config_->write() = std::move(config); }

Result<TransformResult> CustomApiTransform::execute(const ClipboardContent& content) const {
    // Held across the whole exchange: a settings change waits for this run.
    auto config = config_->read();
    // Checked before the text is read, so missing settings are reported whatever the clipboard
    // holds.
    if (config->url.empty()) return TransformResult::failed(std::string(kNotConfigured));
    auto text = require_text(content);
    if (!text) return std::unexpected(text.error());

    auto request = build_request(*config, *text);
    if (!request) return std::unexpected(request.error());
    auto response = client_.send(*request);
    if (!response) return std::unexpected(AppError::network(response.error().message));
    if (!response->success()) {
        // A body that could not be read is left out of the message. The key is replaced before the
        // text is shortened; the other way round, a key lying across the cut would leave its first
        // part behind.
        std::string body = response->body_error ? std::string() : response->body;
        // An endpoint may quote the key back in its error page; our texts never carry it.
        if (!config->api_key.empty()) body = base::lines::replace_all(body, config->api_key, "<redacted>");
        // The text reaches the log and a notification: it keeps only the body's start.
        return TransformResult::failed(fmt::format("API request failed with status {}: {}",
                                                   http::status_text(response->status), base::first_chars(body)));
    }
    // A good status does not make a broken body usable: it is reported as an error instead of
    // searching a partial answer.
    if (response->body_error) return std::unexpected(AppError::network(response->body_error->message));
    return TransformResult::ok_text(extract_answer(response->body, config->response_path));
}

// Walks one dot-separated segment at a time, moving a pointer through the document without
// copying. "choices[0].message.content" steps to the key choices, its element 0, then message,
// then content. A missing key or an index past the end gives none.
std::optional<std::string> lookup_json_path(const json& value, std::string_view path) {
    const json* current = &value;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = path.find('.', start);
        std::string_view segment = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        auto bracket = segment.find('[');
        if (bracket == std::string_view::npos) {
            // "choices.0.text": a decimal segment on an array picks an element, as
            // the settings page's test reads the path.
            if (current->is_array() && is_decimal(segment)) {
                auto n = parse_index(segment);
                // Refuses an index equal to the size as well: an array of 2 elements has only 0
                // and 1.
                if (!n || current->size() <= *n) return std::nullopt;
                current = &(*current)[static_cast<std::size_t>(*n)];
            } else {
                // Outside arrays a decimal segment is an ordinary key, so "a.0" finds the member
                // "0" of an object a.
                current = member(current, segment);
                if (!current) return std::nullopt;
            }
        } else {
            std::string_view key = segment.substr(0, bracket);
            // The index is what follows "[", without the segment's last character.
            std::string_view index = segment.substr(bracket + 1);
            // Turns "0]" into "0". The emptiness test matters because a segment may end with "[",
            // leaving nothing to remove.
            if (!index.empty()) index.remove_suffix(1);
            // The key may be missing, as in "[0].text", where the index applies to the current
            // value itself.
            if (!key.empty()) {
                current = member(current, key);
                if (!current) return std::nullopt;
            }
            if (auto n = parse_index(index)) {
                if (!current->is_array() || current->size() <= *n) return std::nullopt;
                current = &(*current)[static_cast<std::size_t>(*n)];
            }
        }
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // A string is returned without JSON quotes or escapes. Other values come back as compact JSON,
    // so the number 42 gives "42".
    if (current->is_string()) return current->get<std::string>();
    return current->dump(-1, ' ', false, json::error_handler_t::replace);
}

// Passes only the info; the settings and the HTTP client are left to the class's defaults.
std::unique_ptr<TransformHandler> make_custom_api(TransformInfo info) {
    return std::make_unique<CustomApiTransform>(std::move(info));
}

}  // namespace varnel::transforms::builtin

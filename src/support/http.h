#pragma once
// The one outbound HTTP client of the program, on libcurl: http and https only,
// header names and values checked before anything is sent, certificate checks on,
// proxies from the environment, a connect time-out, a low-speed limit and an
// overall time limit so that a dead or trickling endpoint cannot hold a lock
// forever, and a cap on the answer body. Nothing here ever logs a header.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::support::http {

// Initialises libcurl once for the process. Call it at start-up before threads are
// made; every Client also calls it, as a fallback.
void global_init();

enum class Method { Get, Post, Put, Patch, Delete };
std::string_view method_name(Method method);

struct Header {
    std::string name;
    std::string value;
    // Carries a credential: never sent across a redirect to another origin.
    bool secret = false;
};

struct Request {
    Method method = Method::Get;
    std::string url;
    std::vector<Header> headers;  // sent in this order; a name given twice is sent twice
    std::optional<std::string> body;
};

struct Timeouts {
    std::chrono::milliseconds connect{15'000};
    // The low-speed limit: each window must move `low_speed_bytes` (up, down and
    // headers together); a window that passes without them ends the request. A
    // new window starts whenever they have moved, so a peer that sends nothing
    // for the window's length, or trickles, ends here.
    std::chrono::milliseconds low_speed_window{120'000};
    std::size_t low_speed_bytes = 1024;
    // The whole exchange, redirects included.
    std::chrono::milliseconds total{600'000};
};

struct Response {
    int status = 0;
    std::string body;  // lossily decoded UTF-8; at most kMaxStreamBytes are read
    // Set when the status arrived but the body could not be read whole.
    std::optional<std::string> body_error;

    bool success() const { return status >= 200 && status <= 299; }
};

// A failure before any final status arrived. The description names the class:
// texts of connection failures contain "connection", those of time-outs
// "timeout"; none carries a port, a duration or a header value. A body larger
// than the cap is a `body_error` ("... exceeds 64 MiB").
using Outcome = std::expected<Response, std::string>;

class Client {
public:
    explicit Client(Timeouts timeouts = {});

    // Sends the request and waits for the whole answer. Redirects are followed (at
    // most 10); one to another origin only when no header is secret, otherwise
    // the redirect answer itself is returned.
    Outcome send(const Request& request) const;

    const Timeouts& timeouts() const { return timeouts_; }
    std::string debug() const;

private:
    Timeouts timeouts_;
};

// RFC 9110 token: the only header names we send.
bool is_valid_header_name(std::string_view name);
// No CR, LF or NUL: a value can never start another header line.
bool is_valid_header_value(std::string_view value);

// The standard reason phrase of a status code, or none for an unregistered one.
std::optional<std::string_view> reason_phrase(int status);
// "404 Not Found"; "599 <unknown status code>" for a code without a phrase.
std::string status_text(int status);

// The application/x-www-form-urlencoded byte serializer: space becomes "+",
// every byte outside *-._0-9A-Za-z is percent-encoded.
std::string form_urlencode(std::string_view text);

// Appends "name=value" (both form-urlencoded) to the query of an absolute http or
// https URL: after "&" when the query is not empty, after "?" when there is none;
// a fragment stays at the end. Fails with a description when the URL is refused.
std::expected<std::string, std::string> append_query_pair(std::string_view url, std::string_view name,
                                                          std::string_view value);

}  // namespace varnel::support::http

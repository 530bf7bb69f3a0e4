#pragma once
// The one outbound HTTP client of the program, on libcurl: http and https only,
// header names and values checked before anything is sent, certificate checks on,
// proxies from the environment, a connect time-out, a low-speed limit and an
// overall time limit so that a dead or trickling endpoint cannot hold a lock
// forever, and a cap on the answer body. Nothing here ever logs a header. libcurl
// lives in the network module (varnel-net.so), opened and set up on the first
// request; a program that sends nothing never loads it.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::base::http {

enum class Method { Get, Post, Put, Patch, Delete };
constexpr std::string_view method_name(Method method) {
    switch (method) {
        case Method::Get: return "GET";
        case Method::Post: return "POST";
        case Method::Put: return "PUT";
        case Method::Patch: return "PATCH";
        case Method::Delete: return "DELETE";
    }
    return "GET";
}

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

// Why a request brought no whole answer, for callers to switch on.
struct Failure {
    enum class Kind {
        Connect,   // no connection, or it broke (TLS and proxy failures too)
        Timeout,   // a time limit of `Timeouts` passed
        TooLarge,  // the answer body is larger than the cap
        Refused,   // the request was not sent: URL or header not valid
        Other,
    };
    Kind kind = Kind::Other;
    int status = 0;       // the answer's status when one arrived, otherwise 0
    // For people: starts with the class ("connection failed: ", "timeout: ",
    // "builder error: ", "request failed: "); never a port, a duration or a header value.
    std::string message;

    bool operator==(const Failure&) const = default;
};

struct Response {
    int status = 0;
    std::string body;  // lossily decoded UTF-8; at most kMaxStreamBytes are read
    // Set when the status arrived but the body could not be read whole; it
    // carries that status. A body larger than the cap is `TooLarge` ("... exceeds 64 MiB").
    std::optional<Failure> body_error;

    bool success() const { return status >= 200 && status <= 299; }
};

// A failure before any final status arrived has status 0.
using Outcome = std::expected<Response, Failure>;

class Client {
public:
    explicit Client(Timeouts timeouts = {});

    // Sends the request and waits for the whole answer. The URL goes out as the
    // URL Standard serialises it, so spaces and non-ASCII text are escaped. Redirects are followed (at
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
// a fragment stays at the end. The answer is the URL Standard's serialisation
// (spaces, non-ASCII, quotes and angle brackets escaped). Fails with a
// description when the URL is refused.
std::expected<std::string, std::string> append_query_pair(std::string_view url, std::string_view name,
                                                          std::string_view value);

}  // namespace varnel::base::http

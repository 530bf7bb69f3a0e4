/*
 * Sends a request as a chain of single exchanges, deciding after each one whether to stop or to
 * follow a redirect. Client::send() checks the headers once, then for each hop parses and
 * re-serialises the URL, hands it to the network module's perform(), and lets next_hop() build the
 * following request. All hops share one deadline. URL parsing goes through the same module table,
 * so append_query_pair() also opens the module although it sends nothing. The other functions
 * check header text or format statuses and form data.
 */
#include "base/http.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/http_transport.h"
#include "base/lines.h"
#include "base/loadable_module.h"
#include "base/size_caps.h"
#include "base/url_encoding.h"
#include "base/utf8.h"

namespace varnel::base::http {
namespace {

constexpr int kMaxRedirects = 10;

// Takes an unsigned char so that bytes from 0x80 up compare as large values and are rejected.
bool is_tchar(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    // Setting bit 0x20 folds upper case onto lower case: 'A' (0x41) becomes 0x61. No byte other
    // than a letter lands in the range this way.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// The parts of an absolute URL that decide its origin.
struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
    bool operator==(const Origin&) const = default;
};

Failure refused(std::string message) { return {Failure::Kind::Refused, 0, std::move(message)}; }

// The network module's table, opened on the first request.
std::expected<const transport::Table*, std::string> transport_table() {
    // A function-local static is initialised once, even with several threads calling. A failed
    // opening is kept as well, so later calls return the same error without another try.
    static const auto table = modules::table<transport::Table>(transport::kModule, transport::kTable);
    return table;
}

// Parses an absolute http or https URL; never guesses a scheme.
std::expected<transport::UrlParts, Failure> parse_url(std::string_view text) {
    auto net = transport_table();
    if (!net) return std::unexpected(Failure{Failure::Kind::Other, 0, "request failed: " + net.error()});
    auto url = (*net)->parse_url(url::clean_input(text));
    if (!url) return std::unexpected(refused("builder error: invalid URL: " + url.error()));
    // The lower-case copy serves only this check. The returned parts keep the scheme as the module
    // gave it, which is why serialize() and origin_of() lower it again.
    std::string scheme = lines::lower_ascii(url->scheme);
    if (scheme != "http" && scheme != "https") {
        return std::unexpected(refused("builder error: URL scheme is not allowed (only http and https)"));
    }
    return std::move(*url);
}

// The URL Standard's serialisation of a parsed http or https URL: libcurl reads
// the parts, the standard's sets escape them. Escapes already there stay as
// they are, so a serialised URL serialises to itself.
std::string serialize(const transport::UrlParts& parts) {
    using url::EncodeSet;
    using url::percent_encode;
    std::string scheme = lines::lower_ascii(parts.scheme);
    std::string out = scheme + "://";
    // A password without a user name still needs this section and comes out as ":password@".
    if (!parts.user.empty() || !parts.password.empty()) {
        out += percent_encode(parts.user, EncodeSet::Userinfo);
        if (!parts.password.empty()) out += ":" + percent_encode(parts.password, EncodeSet::Userinfo);
        out += '@';
    }
    out += lines::lower_ascii(parts.host);
    // The default port is dropped only for its own scheme: 443 vanishes from an https URL but
    // stays as ":443" in an http one.
    if (parts.port != (scheme == "https" ? "443" : "80")) out += ":" + parts.port;
    out += percent_encode(parts.path.empty() ? "/" : parts.path, EncodeSet::Path);
    // Tests for presence, not for content, so a URL that ends in a bare "?" keeps it.
    if (parts.query) out += "?" + percent_encode(*parts.query, EncodeSet::SpecialQuery);
    if (parts.fragment) out += "#" + percent_encode(*parts.fragment, EncodeSet::Fragment);
    return out;
}

// The module fills in the default port, so an http URL without a port and one with ":80" have the
// same origin.
Origin origin_of(const transport::UrlParts& url) {
    return {lines::lower_ascii(url.scheme), lines::lower_ascii(url.host), url.port};
}

std::optional<Failure> check_headers(const std::vector<Header>& headers) {
    for (const Header& h : headers) {
        if (!is_valid_header_name(h.name)) return refused("builder error: invalid HTTP header name");
        if (!is_valid_header_value(h.value)) return refused("builder error: invalid HTTP header value");
    }
    return std::nullopt;
}

using Clock = std::chrono::steady_clock;

// Other 3xx codes, such as 300 and 304, count as ordinary answers and go back to the caller.
bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The request of the next hop, or none when the redirect must not be followed.
std::optional<Request> next_hop(const Request& current, int status, const std::string& target) {
    auto from = parse_url(current.url);
    auto to = parse_url(target);
    // A target that does not parse, or whose scheme is neither http nor https, is not an error
    // here: send() then returns the redirect answer itself.
    if (!from || !to) return std::nullopt;
    bool has_secret = std::any_of(current.headers.begin(), current.headers.end(), [](const Header& h) {
        return h.secret;
    });
    // The scheme and port are part of the origin, so with a secret header even a step from https
    // to http on the same host is not followed.
    if (has_secret && origin_of(*from) != origin_of(*to)) return std::nullopt;

    Request next = current;
    next.url = target;
    // A 303 turns other methods into GET, while 301 and 302 do so only for POST. A PUT answered
    // with 302 is repeated as a PUT with its body, and 307 and 308 keep the method and body in
    // each case.
    bool becomes_get = status == 303 || ((status == 301 || status == 302) && current.method == Method::Post);
    if (becomes_get && current.method != Method::Get) {
        next.method = Method::Get;
        next.body.reset();
        // With the body gone, its Content-Type would describe nothing. The remaining headers,
        // secret ones included, go on to the next hop.
        std::erase_if(next.headers, [](const Header& h) { return lines::equals_ignoring_ascii_case(h.name, "Content-Type"); });
    }
    return next;
}

}  // namespace

Client::Client(Timeouts timeouts) : timeouts_(timeouts) {}

Outcome Client::send(const Request& original) const {
    // One check covers the whole chain, because next_hop() removes headers but never adds or
    // changes one.
    if (auto problem = check_headers(original.headers)) return std::unexpected(*problem);
    Request request = original;
    // Fixed before the loop, so each redirect uses up part of the same total instead of starting a
    // new one.
    const auto deadline = Clock::now() + timeouts_.total;
    for (int hop = 0;; ++hop) {
        auto url = parse_url(request.url);
        if (!url) return std::unexpected(url.error());
        request.url = serialize(*url);
        // parse_url succeeded, so the module is open.
        transport::Exchange exchange = (*transport_table())->perform(request, timeouts_, deadline, kMaxStreamBytes);
        // Replaces whatever error the cut-off transfer reported, so that callers see TooLarge.
        // This has to come before the two places below that pass exchange.error on.
        if (exchange.body_too_large) {
            exchange.error = Failure{Failure::Kind::TooLarge, 0, exceeds_text("response body", kMaxStreamBytes)};
        }
        // No final status arrived, so there is no Response to give and the failure is the whole
        // outcome.
        if (!exchange.headers_done) return std::unexpected(exchange.error);

        // A valid body is moved without conversion; only an invalid one pays for the lossy
        // decoding.
        std::string body = utf8::is_valid(exchange.body) ? std::move(exchange.body) : utf8::to_valid(exchange.body);
        Response response{exchange.status, std::move(body), std::nullopt};
        // The caller gets the status and the part of the body that was read. success() looks at
        // the status alone, so a 200 that broke off still counts as success; check body_error
        // before relying on the body. A redirect that ends this way is not followed.
        if (!exchange.completed) {
            Failure failure = std::move(exchange.error);
            failure.status = exchange.status;
            failure.message = "error reading response body: " + failure.message;
            response.body_error = std::move(failure);
            return response;
        }
        if (!is_redirect(exchange.status) || !exchange.redirect_url) return response;
        auto next = next_hop(request, exchange.status, *exchange.redirect_url);
        if (!next) return response;
        // hop counts from 0, so the redirect from hop 9 passes (10 > 10 is false) and the one from
        // hop 10 fails (11 > 10). At most 11 exchanges take place.
        if (hop + 1 > kMaxRedirects) {
            return std::unexpected(Failure{Failure::Kind::Other, 0, "request failed: too many redirects"});
        }
        request = std::move(*next);
    }
}

std::string Client::debug() const {
    return fmt::format("Client {{ connect_timeout: {}ms, low_speed: {} bytes per {}ms, total_timeout: {}ms }}",
                       timeouts_.connect.count(), timeouts_.low_speed_bytes, timeouts_.low_speed_window.count(),
                       timeouts_.total.count());
}

bool is_valid_header_name(std::string_view name) {
    // The emptiness test is needed because all_of is true for an empty range.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return is_tchar(static_cast<unsigned char>(c));
    });
}

bool is_valid_header_value(std::string_view value) {
    // The explicit length 3 keeps the NUL in the search set; without it the literal would end
    // there. An empty value passes.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The phrases are string literals, so the returned view stays valid for the life of the program.
// Codes not listed, such as 306 and 418, give none.
std::optional<std::string_view> reason_phrase(int status) {
    switch (status) {
        case 100: return "Continue";
        case 101: return "Switching Protocols";
        case 102: return "Processing";
        case 103: return "Early Hints";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 203: return "Non-Authoritative Information";
        case 204: return "No Content";
        case 205: return "Reset Content";
        case 206: return "Partial Content";
        case 207: return "Multi-Status";
        case 208: return "Already Reported";
        case 226: return "IM Used";
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 305: return "Use Proxy";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Content Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 417: return "Expectation Failed";
        case 421: return "Misdirected Request";
        case 422: return "Unprocessable Content";
        case 423: return "Locked";
        case 424: return "Failed Dependency";
        case 425: return "Too Early";
        case 426: return "Upgrade Required";
        case 428: return "Precondition Required";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 451: return "Unavailable For Legal Reasons";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        case 506: return "Variant Also Negotiates";
        case 507: return "Insufficient Storage";
        case 508: return "Loop Detected";
        case 510: return "Not Extended";
        case 511: return "Network Authentication Required";
        default: return std::nullopt;
    }
}

std::string status_text(int status) {
    return fmt::format("{} {}", status, reason_phrase(status).value_or("<unknown status code>"));
}

std::string form_urlencode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The unsigned type keeps c >> 4 within 0 to 15 for bytes from 0x80 up. The byte 0xC3 becomes
    // "%C3", and a character of several UTF-8 bytes becomes several such groups.
    for (unsigned char c : text) {
        bool keep = (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '*' || c == '-' ||
                    c == '.' || c == '_';
        if (keep) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::expected<std::string, std::string> append_query_pair(std::string_view url, std::string_view name,
                                                          std::string_view value) {
    auto parsed = parse_url(url);
    // Only the message survives, so a module that could not be opened and an invalid URL differ
    // for the caller in their text alone.
    if (!parsed) return std::unexpected(parsed.error().message);
    std::string query = parsed->query.value_or(std::string());
    // A missing query and an empty one both start without "&".
    if (!query.empty()) query += '&';
    // Encoding both sides keeps "&" and "=" inside a value from starting another pair: with the
    // query "a=1", the name "q" and the value "x y&z", the result is "a=1&q=x+y%26z". serialize()
    // leaves these escapes as they are, so "%26" is not escaped twice.
    query += form_urlencode(name) + "=" + form_urlencode(value);
    parsed->query = std::move(query);
    return serialize(*parsed);
}

}  // namespace varnel::base::http

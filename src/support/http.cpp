/*
 * Sends HTTP requests through libcurl and follows redirects by its own rules. Client::send checks
 * the headers, then runs a loop in which perform does one exchange and next_hop builds the request
 * for the next one. While libcurl runs, its callbacks collect status and body in a shared
 * Exchange, and they can end the transfer by recording a reason there. A failure before a final
 * status becomes an error; one after it leaves a response with the partial body. The rest are
 * helpers for URLs, headers and status texts.
 */
#include "support/http.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "support/lines.h"
#include "support/size_caps.h"
#include "support/utf8.h"

namespace varnel::support::http {
namespace {

constexpr int kMaxRedirects = 10;

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;
using Url = std::unique_ptr<CURLU, UrlDeleter>;

// Setting bit 0x20 folds ASCII upper case onto lower case, so one range test covers both. Bytes
// from 0x80 up stay above 'z' and are refused.
bool is_tchar(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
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

// A part that is absent or cannot be read comes back as an empty string. libcurl allocates the
// value, so it is copied and then released with curl_free.
std::string url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, flags) != CURLUE_OK || !value) return {};
    std::string out(value);
    curl_free(value);
    return out;
}

Failure refused(std::string message) { return {Failure::Kind::Refused, 0, std::move(message)}; }

// Parses an absolute http or https URL; never guesses a scheme.
std::expected<Url, Failure> parse_url(std::string_view text) {
    Url url(curl_url());
    if (!url) return std::unexpected(Failure{Failure::Kind::Other, 0, "builder error: out of memory"});
    std::string copy(text);
    // The flag lets libcurl parse schemes it does not support, so that the check below refuses
    // them with its own message.
    if (CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME);
        rc != CURLUE_OK) {
        return std::unexpected(refused(fmt::format("builder error: invalid URL: {}", curl_url_strerror(rc))));
    }
    std::string scheme = lines::lower_ascii(url_part(url.get(), CURLUPART_SCHEME));
    if (scheme != "http" && scheme != "https") {
        return std::unexpected(refused("builder error: URL scheme is not allowed (only http and https)"));
    }
    return url;
}

// Scheme and host ignore case, and CURLU_DEFAULT_PORT fills in a port the URL leaves out: an https
// URL without a port equals one that names 443.
Origin origin_of(CURLU* url) {
    return {lines::lower_ascii(url_part(url, CURLUPART_SCHEME)), lines::lower_ascii(url_part(url, CURLUPART_HOST)),
            url_part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT)};
}

std::optional<Failure> check_headers(const std::vector<Header>& headers) {
    for (const Header& h : headers) {
        if (!is_valid_header_name(h.name)) return refused("builder error: invalid HTTP header name");
        if (!is_valid_header_value(h.value)) return refused("builder error: invalid HTTP header value");
    }
    return std::nullopt;
}

// Classifies a libcurl failure. Only libcurl's fixed texts are used: its detailed
// messages carry host names, ports and durations, which the texts shown to
// people have never carried.
Failure describe(CURLcode code) {
    std::string detail = curl_easy_strerror(code);
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return {Failure::Kind::Timeout, 0, "timeout: " + detail};
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_PROXY: return {Failure::Kind::Connect, 0, "connection failed: " + detail};
        default: return {Failure::Kind::Other, 0, "request failed: " + detail};
    }
}

using Clock = std::chrono::steady_clock;

// What one exchange (one hop of a redirect chain) brought back.
struct Exchange {
    const Timeouts* timeouts = nullptr;
    Clock::time_point deadline;           // of the whole exchange, redirects included
    curl_off_t header_bytes = 0;
    curl_off_t window_bytes = 0;          // bytes moved when the current low-speed window began
    Clock::time_point window_start = Clock::now();
    std::optional<Failure> ended;         // why we ended the transfer ourselves

    CURLcode code = CURLE_OK;
    Failure error;
    int status = 0;  // of the last final (non-1xx) status line seen
    bool headers_done = false;
    std::string body;
    std::optional<std::string> redirect_url;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    // Tested before the append, so the body never grows past the cap; a body of exactly
    // kMaxStreamBytes passes.
    if (exchange->body.size() + size * count > kMaxStreamBytes) {
        exchange->ended = Failure{Failure::Kind::TooLarge, 0, exceeds_text("response body", kMaxStreamBytes)};
        return 0;  // libcurl ends the transfer
    }
    exchange->body.append(data, size * count);
    return size * count;
}

// libcurl hands over one header line per call, status lines included. Returning less than the full
// size would make it end the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    exchange->header_bytes += static_cast<curl_off_t>(size * count);
    std::string_view line(data, size * count);
    // A 1xx answer is followed by another status line, so each one resets the state, and a blank
    // line counts as the end of the headers only once the status is 200 or more. For "HTTP/1.1 404
    // Not Found" the digits give 4, 40, then 404.
    if (line.starts_with("HTTP/")) {
        auto space = line.find(' ');
        int status = 0;
        if (space != std::string_view::npos) {
            for (std::size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
                status = status * 10 + (line[i] - '0');
                if (status > 999) {  // no status code; and no overflow on a long number
                    status = 0;
                    break;
                }
            }
        }
        exchange->status = status;
        exchange->headers_done = false;
    } else if ((line == "\r\n" || line == "\n") && exchange->status >= 200) {
        exchange->headers_done = true;
    }
    return size * count;
}

// Ends the transfer past the overall deadline, or when a low-speed window passes
// without its bytes. libcurl calls this at least once a second, idle or not.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* exchange = static_cast<Exchange*>(user);
    auto now = Clock::now();
    if (now >= exchange->deadline) {
        exchange->ended = Failure{Failure::Kind::Timeout, 0, "timeout: the exchange took longer than its time limit"};
        return 1;
    }
    curl_off_t moved = down + up + exchange->header_bytes;
    // The counts are totals, so the window's share is the difference. With 1024 bytes required and
    // a window begun at 0, a total of 1500 starts a new window at 1500, and the next needs a total
    // of 2524.
    if (moved - exchange->window_bytes >= static_cast<curl_off_t>(exchange->timeouts->low_speed_bytes)) {
        exchange->window_bytes = moved;
        exchange->window_start = now;
        return 0;
    }
    if (now - exchange->window_start < exchange->timeouts->low_speed_window) return 0;
    exchange->ended = Failure{Failure::Kind::Timeout, 0, "timeout: the transfer was slower than the low-speed limit"};
    return 1;
}

// Builds the list in the given order. perform must keep it alive until the transfer ends, since
// libcurl does not copy the list.
HeaderList header_list(const std::vector<Header>& headers, bool has_body) {
    curl_slist* list = nullptr;
    auto add = [&list](const std::string& line) {
        if (curl_slist* grown = curl_slist_append(list, line.c_str())) list = grown;
    };
    for (const Header& h : headers) {
        // "Name:" would make libcurl drop the header; "Name;" sends it empty.
        add(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
    }
    // No "Expect: 100-continue" round trip before large bodies.
    if (has_body) add("Expect:");
    return HeaderList(list);
}

// Runs one request without following a redirect. The result has either headers_done set or an
// error filled in; both are set when the body broke off after the final status.
Exchange perform(const Request& request, const Timeouts& timeouts, Clock::time_point deadline) {
    Exchange exchange;
    exchange.timeouts = &timeouts;
    exchange.deadline = deadline;
    Easy easy(curl_easy_init());
    if (!easy) {
        exchange.code = CURLE_FAILED_INIT;
        exchange.error = {Failure::Kind::Other, 0, "request failed: could not create a transfer"};
        return exchange;
    }
    CURL* curl = easy.get();
    HeaderList headers = header_list(request.headers, request.body.has_value());
    std::string method_text(method_name(request.method));

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // libcurl must not follow redirects itself: next_hop first has to compare origins and adjust
    // method and body.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
    // A hard stop a little past our own deadline, should the progress calls ever lag.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()) + std::chrono::seconds(2);
    // Zero would mean no limit to libcurl, hence the floor of 1 ms: a deadline passed 3 seconds
    // ago leaves -1000 ms and becomes 1.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, left.count())));
    // Progress calls are off by default; without this line on_progress would never run and neither
    // time limit it keeps would work.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
    if (request.body) {
        // The size is given explicitly because a body may hold NUL bytes. POSTFIELDS keeps only
        // the pointer, so request.body must stay unchanged until curl_easy_perform returns.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    if (request.method != Method::Post && (request.method != Method::Get || request.body)) {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method_text.c_str());
    }

    exchange.code = curl_easy_perform(curl);
    // Comes first because libcurl's code would only say that a callback stopped the transfer, not
    // why.
    if (exchange.ended) {
        exchange.error = *exchange.ended;
        return exchange;
    }
    if (exchange.code != CURLE_OK) {
        exchange.error = describe(exchange.code);
        return exchange;
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    exchange.status = static_cast<int>(status);
    exchange.headers_done = true;
    char* location = nullptr;
    // With following turned off, libcurl still gives the absolute target of a Location header
    // here. The string belongs to the handle, so it is copied before the handle goes.
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
        exchange.redirect_url = location;
    }
    return exchange;
}

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The request of the next hop, or none when the redirect must not be followed.
std::optional<Request> next_hop(const Request& current, int status, const std::string& target) {
    // No result makes send return the redirect response itself, also when the target is not an
    // http or https URL.
    auto from = parse_url(current.url);
    auto to = parse_url(target);
    if (!from || !to) return std::nullopt;
    bool has_secret = std::any_of(current.headers.begin(), current.headers.end(), [](const Header& h) {
        return h.secret;
    });
    // Compares with the hop just sent, not with the first request. Even a change from http to
    // https or of the port counts as another origin.
    if (has_secret && origin_of(from->get()) != origin_of(to->get())) return std::nullopt;

    Request next = current;
    next.url = target;
    // 303 turns every method into GET; 301 and 302 do so only for POST. A PUT answered with 302 is
    // sent again as PUT with its body, and 307 and 308 keep method and body in every case.
    bool becomes_get = status == 303 || ((status == 301 || status == 302) && current.method == Method::Post);
    if (becomes_get && current.method != Method::Get) {
        next.method = Method::Get;
        next.body.reset();
        std::erase_if(next.headers, [](const Header& h) { return lines::equals_ignoring_ascii_case(h.name, "Content-Type"); });
    }
    return next;
}

}  // namespace

void global_init() {
    static std::once_flag once;
    // Callers that arrive during the first call wait for it to end, so no Client is built before
    // the initialisation has run.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string_view method_name(Method method) {
    switch (method) {
        case Method::Get: return "GET";
        case Method::Post: return "POST";
        case Method::Put: return "PUT";
        case Method::Patch: return "PATCH";
        case Method::Delete: return "DELETE";
    }
    return "GET";
}

Client::Client(Timeouts timeouts) : timeouts_(timeouts) { global_init(); }

Outcome Client::send(const Request& original) const {
    // Once is enough for the whole chain, as next_hop removes headers but adds none.
    if (auto problem = check_headers(original.headers)) return std::unexpected(*problem);
    Request request = original;
    // Set once before the loop, so all hops share one time limit and redirects cannot stretch it.
    const auto deadline = Clock::now() + timeouts_.total;
    for (int hop = 0;; ++hop) {
        if (auto url = parse_url(request.url); !url) return std::unexpected(url.error());
        Exchange exchange = perform(request, timeouts_, deadline);
        if (!exchange.headers_done) return std::unexpected(exchange.error);

        // A valid body is moved instead of copied; an invalid one is converted, so the caller gets
        // valid UTF-8 in both cases.
        std::string body = utf8::is_valid(exchange.body) ? std::move(exchange.body) : utf8::to_valid(exchange.body);
        Response response{exchange.status, std::move(body), std::nullopt};
        // The status arrived but the body did not come whole. The part received is kept, and this
        // comes before the redirect test, so a 302 whose body breaks off is returned and not
        // followed.
        if (exchange.code != CURLE_OK) {
            Failure failure = std::move(exchange.error);
            failure.status = exchange.status;
            failure.message = "error reading response body: " + failure.message;
            response.body_error = std::move(failure);
            return response;
        }
        if (!is_redirect(exchange.status) || !exchange.redirect_url) return response;
        auto next = next_hop(request, exchange.status, *exchange.redirect_url);
        if (!next) return response;
        // hop is 0 for the original request. At hop 9 the tenth redirect is still followed (10 >
        // 10 is false); at hop 10 the eleventh fails. A redirect that next_hop declines has
        // already been returned above, even at that point.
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
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return is_tchar(static_cast<unsigned char>(c));
    });
}

bool is_valid_header_value(std::string_view value) {
    // The length is given because the set itself contains a NUL, which would otherwise end it
    // after two characters.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Codes left out, such as 306 and 418, give none, and status_text then falls back to its fixed
// text.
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
    // The bytes are read as unsigned so that c >> 4 stays within 0 to 15; a negative char would
    // index outside kHex. UTF-8 text is encoded byte by byte: "é" is C3 A9 and becomes "%C3%A9".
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
    if (auto parsed = parse_url(url); !parsed) return std::unexpected(parsed.error().message);
    std::string_view base = url;
    std::string_view fragment;
    // The fragment is split off first, so a "?" inside it is not taken for the start of a query.
    if (auto hash = url.find('#'); hash != std::string_view::npos) {
        base = url.substr(0, hash);
        fragment = url.substr(hash);
    }
    std::string out(base);
    // A URL ending in "?a=1#top" with the pair b and "x y" then ends in "?a=1&b=x+y#top". When the
    // part before the fragment already ends in its only "?", no separator is added.
    auto question = base.find('?');
    if (question == std::string_view::npos) {
        out += '?';
    } else if (question + 1 < base.size()) {
        out += '&';
    }
    out += form_urlencode(name);
    out += '=';
    out += form_urlencode(value);
    out += fragment;
    return out;
}

}  // namespace varnel::support::http

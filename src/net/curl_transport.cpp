// The network module: the exchanges of base/http on libcurl.
#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/http_transport.h"
#include "base/loadable_module.h"
#include "base/version.h"

namespace varnel::base::http::transport {
namespace {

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

// Returns nullopt when libcurl reports the part as missing. The text it hands out is allocated by
// libcurl, so it is copied and then released with curl_free.
std::optional<std::string> optional_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, flags) != CURLUE_OK || !value) return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
}

// Turns a missing part into an empty string. The query and the fragment go through optional_part
// instead, so that their absence stays visible.
std::string url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    return optional_part(url, part, flags).value_or(std::string());
}

std::expected<UrlParts, std::string> parse_url(std::string_view text) {
    Url url(curl_url());
    if (!url) return std::unexpected(std::string("out of memory"));
    std::string copy(text);
    // The flags let schemes that libcurl cannot transfer, and spaces, through the parser. Parsing
    // a URL therefore does not mean it can be fetched: perform limits transfers to http and https.
    if (CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE);
        rc != CURLUE_OK) {
        return std::unexpected(std::string(curl_url_strerror(rc)));
    }
    CURLU* u = url.get();
    // The port is filled in from the scheme when the text has none, so an https URL without a port
    // yields "443".
    return UrlParts{url_part(u, CURLUPART_SCHEME),   url_part(u, CURLUPART_HOST),
                    url_part(u, CURLUPART_PORT, CURLU_DEFAULT_PORT),
                    url_part(u, CURLUPART_USER),     url_part(u, CURLUPART_PASSWORD),
                    url_part(u, CURLUPART_PATH),     optional_part(u, CURLUPART_QUERY),
                    optional_part(u, CURLUPART_FRAGMENT)};
}

// Classifies a libcurl failure. Only libcurl's fixed texts are used: its detailed
// messages carry host names, ports and durations, which the texts shown to
// people have never carried.
Failure describe(CURLcode code) {
    std::string detail = curl_easy_strerror(code);
    // Connect also covers send and receive errors and an empty reply, which can happen after the
    // request has left. A failure of this kind does not prove that the server never saw the
    // request.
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

// The transfer's state as libcurl's callbacks see it.
struct Transfer {
    const Timeouts* timeouts = nullptr;
    Clock::time_point deadline;  // of the whole exchange, redirects included
    std::size_t body_cap = 0;
    // Counted by on_header and added to the body bytes in on_progress, so that a response still
    // sending its headers counts as moving.
    curl_off_t header_bytes = 0;
    curl_off_t window_bytes = 0;  // bytes moved when the current low-speed window began
    // Set when the Transfer is made, before any connection exists, so the time spent connecting
    // counts against the first window.
    Clock::time_point window_start = Clock::now();
    std::optional<Failure> ended;  // why we ended the transfer ourselves
    Exchange exchange;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::string& body = transfer->exchange.body;
    // A chunk that would pass the cap is refused whole: with a cap of 10 and 8 bytes held, 2 more
    // fit, but 3 are dropped and the body stays at 8. libcurl then reports a write error, which
    // describe files under Other, so body_too_large is what carries the real reason.
    if (body.size() + size * count > transfer->body_cap) {
        transfer->exchange.body_too_large = true;
        return 0;  // libcurl ends the transfer
    }
    body.append(data, size * count);
    return size * count;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    Exchange& exchange = transfer->exchange;
    transfer->header_bytes += static_cast<curl_off_t>(size * count);
    std::string_view line(data, size * count);
    // A status line starts a new response, and one exchange may bring several, such as a 100
    // before the final 200. Each one resets status and headers_done; the blank line after an
    // interim response does not set headers_done, because its status is below 200.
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
        exchange.status = status;
        exchange.headers_done = false;
    } else if ((line == "\r\n" || line == "\n") && exchange.status >= 200) {
        exchange.headers_done = true;
    }
    return size * count;
}

// Ends the transfer past the overall deadline, or when a low-speed window passes
// without its bytes. libcurl calls this at least once a second, idle or not.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    // Returning 1 makes libcurl abort with a general callback error, so the reason is left in
    // ended for perform to pick up.
    auto* transfer = static_cast<Transfer*>(user);
    auto now = Clock::now();
    if (now >= transfer->deadline) {
        transfer->ended = Failure{Failure::Kind::Timeout, 0, "timeout: the exchange took longer than its time limit"};
        return 1;
    }
    curl_off_t moved = down + up + transfer->header_bytes;
    // The byte count is tested before the clock, and a new window opens as soon as the quota is
    // met. With a quota of 100 and a window begun at 500 bytes, reaching 600 restarts it at once;
    // it fails only if its full time passes with the total still below 600.
    if (moved - transfer->window_bytes >= static_cast<curl_off_t>(transfer->timeouts->low_speed_bytes)) {
        transfer->window_bytes = moved;
        transfer->window_start = now;
        return 0;
    }
    if (now - transfer->window_start < transfer->timeouts->low_speed_window) return 0;
    transfer->ended = Failure{Failure::Kind::Timeout, 0, "timeout: the transfer was slower than the low-speed limit"};
    return 1;
}

HeaderList header_list(const std::vector<Header>& headers, bool has_body) {
    curl_slist* list = nullptr;
    auto add = [&list](const std::string& line) {
        // curl_slist_append copies the line and returns null on failure while leaving the old list
        // intact, so list is replaced only by a non-null result; otherwise the earlier nodes would
        // leak.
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

// Runs one request and answer on a fresh handle, blocking until it ends. The callbacks fill
// transfer.exchange as data arrives, so a failed exchange may still hold a status and part of a
// body; completed is set only on success. The deadline is a point in time, so one value can span
// several calls.
Exchange perform(const Request& request, const Timeouts& timeouts, Clock::time_point deadline, std::size_t body_cap) {
    Transfer transfer;
    transfer.timeouts = &timeouts;
    transfer.deadline = deadline;
    transfer.body_cap = body_cap;
    Exchange& exchange = transfer.exchange;
    Easy easy(curl_easy_init());
    if (!easy) {
        exchange.error = {Failure::Kind::Other, 0, "request failed: could not create a transfer"};
        return exchange;
    }
    CURL* curl = easy.get();
    // libcurl keeps a pointer to this list without copying it, so the list must live until
    // curl_easy_perform returns.
    HeaderList headers = header_list(request.headers, request.body.has_value());
    std::string method_text(method_name(request.method));

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects are not followed here: the target is handed back in redirect_url, and the next
    // step is the caller's.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which would not suit a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
    // A hard stop a little past our own deadline, should the progress calls ever lag.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()) + std::chrono::seconds(2);
    // Zero would mean no limit to libcurl, so the value is held at 1 or more: a deadline 3 seconds
    // past gives -1000 ms, which becomes 1.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, left.count())));
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    if (request.body) {
        // The explicit size lets the body contain NUL bytes, as libcurl would otherwise measure it
        // with strlen. The bytes are not copied, so request.body must stay unchanged during the
        // transfer.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    if (request.method != Method::Post && (request.method != Method::Get || request.body)) {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method_text.c_str());
    }

    CURLcode code = curl_easy_perform(curl);
    // Checked before the result code, since our own abort also surfaces as a libcurl error and
    // describe would call it Other instead of Timeout.
    if (transfer.ended) {
        exchange.error = *transfer.ended;
        // exchange is a reference into transfer, so a plain return would copy the whole body; the
        // move avoids that.
        return std::move(exchange);
    }
    if (code != CURLE_OK) {
        exchange.error = describe(code);
        return std::move(exchange);
    }
    exchange.completed = true;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    exchange.status = static_cast<int>(status);
    exchange.headers_done = true;
    char* location = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
        // The text belongs to the handle, so it is copied before easy is destroyed on return.
        exchange.redirect_url = location;
    }
    return std::move(exchange);
}

const Table kTransport{parse_url, perform};

}  // namespace
}  // namespace varnel::base::http::transport

// Exported unmangled so that it can be looked up by name. Both the program version and the table
// name must match exactly, or the answer is null; the table's functions exchange C++ types, whose
// layout both sides must share. The returned table has static storage and is not to be freed.
extern "C" __attribute__((visibility("default"))) const void* varnel_module_entry(
    const char* version, const char* name, const varnel::base::modules::Host*) {
    using namespace varnel::base::http::transport;
    if (std::string_view(version) != varnel::kVersion || std::string_view(name) != kTable) return nullptr;
    // libcurl's global set-up, once; this libcurl's is thread-safe, and the
    // once-flag keeps two first requests from racing.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return &kTransport;
}

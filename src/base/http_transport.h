#pragma once
// The network module's table (varnel-net.so, src/net): the calls that need
// libcurl. The policy around them (header checks, redirects, origins, the body
// as UTF-8) stays in base/http.cpp. Not for use outside those two.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/http.h"

namespace varnel::base::http::transport {

inline constexpr std::string_view kModule = "varnel-net.so";
inline constexpr std::string_view kTable = "http-transport/1";

// An absolute URL's parts as libcurl reads them, not decoded: dot segments are
// resolved, but characters the URL Standard would escape are still raw.
struct UrlParts {
    std::string scheme;
    std::string host;
    std::string port;  // the scheme's default when the URL names none
    std::string user;
    std::string password;
    std::string path;
    std::optional<std::string> query;     // none without "?"
    std::optional<std::string> fragment;  // none without "#" (or with nothing after it)
};

// What one exchange (one hop of a redirect chain) brought back.
struct Exchange {
    bool completed = false;  // the transfer ended without error
    Failure error;           // when it did not
    bool body_too_large = false;
    int status = 0;          // of the last final (non-1xx) status line seen
    bool headers_done = false;
    std::string body;
    std::optional<std::string> redirect_url;
};

struct Table {
    // Fails with libcurl's fixed description of the fault. Spaces are taken:
    // the caller escapes them.
    std::expected<UrlParts, std::string> (*parse_url)(std::string_view text);
    // One exchange without following redirects; the body stops at `body_cap` bytes.
    Exchange (*perform)(const Request& request, const Timeouts& timeouts,
                        std::chrono::steady_clock::time_point deadline, std::size_t body_cap);
};

}  // namespace varnel::base::http::transport

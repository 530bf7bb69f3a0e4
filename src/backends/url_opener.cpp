/*
 * Decides whether a URL may be opened and turns a file URL into a local path. Both functions check
 * the scheme on the raw text first, then have Qt parse the URL strictly, and answer false or
 * nullopt when a part does not fit.
 */
#include "platform/url_opener.h"

#include <QString>
#include <QUrl>

namespace varnel::platform {

namespace {

std::string lower_scheme(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    std::string scheme;
    for (char c : url.substr(0, colon)) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                  c == '-' || c == '.';
        if (!ok) return {};
        scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return scheme;
}

// The URL read strictly, when it holds no blank or control character.
std::optional<QUrl> strict_url(std::string_view url) {
    for (char c : url) {
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and
        // be refused as control characters.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return std::nullopt;
    }
    QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
    if (!parsed.isValid()) return std::nullopt;
    return parsed;
}

}  // namespace

std::optional<std::filesystem::path> local_path_of_file_url(std::string_view url) {
    if (lower_scheme(url) != "file") return std::nullopt;
    auto parsed = strict_url(url);
    // Qt reports an absent port as -1.
    if (!parsed || parsed->hasQuery() || parsed->hasFragment() || !parsed->userInfo().isEmpty() ||
        parsed->port() != -1) {
        return std::nullopt;
    }
    if (!parsed->host().isEmpty() && parsed->host() != QLatin1String("localhost")) return std::nullopt;
    QString path = parsed->path(QUrl::FullyDecoded);
    if (!path.startsWith(QLatin1Char('/'))) return std::nullopt;
    QByteArray bytes = path.toUtf8();
    // Decoding turns %00 into a NUL, at which C file calls would cut the path: "/tmp/a%00b" would
    // name /tmp/a.
    if (bytes.contains('\0')) return std::nullopt;
    return std::filesystem::path(bytes.toStdString());
}

bool is_openable_url(std::string_view url) {
    std::string scheme = lower_scheme(url);
    if (scheme != "http" && scheme != "https" && scheme != "mailto") return false;
    auto parsed = strict_url(url);
    if (!parsed) return false;
    // A mailto URL has no host; its recipient is the path, so a bare "mailto:" is refused.
    if (scheme == "mailto") return !parsed->path().isEmpty();
    return !parsed->host().isEmpty();
}

}  // namespace varnel::platform

/*
 * Parses an absolute URL into normalised parts and rebuilds its text from them. The input is
 * cleaned first, then cut from the outside in: scheme, fragment, query, authority, and what is
 * left is the path. Web-like schemes follow stricter rules than others: they need an authority,
 * accept a backslash as a slash and take only plain ASCII hosts. Any part that cannot be accepted
 * makes the whole parse return nothing, so a caller never sees a half-filled result.
 */
#include "main/url.h"

#include <array>
#include <charconv>
#include <vector>

#include <fmt/format.h>

namespace varnel::main {

namespace {

// Plain ASCII tests, independent of the locale; bytes above 0x7F are neither letters nor digits.
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

bool is_special(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

std::optional<int> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

// The percent-encode sets of the URL Standard: each adds characters to the last.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool in_set(unsigned char c, EncodeSet set) {
    // Control characters and bytes above ASCII are encoded in every set. The percent sign is in
    // none of them, so an escape already in the input passes through and is not encoded twice.
    if (c < 0x20 || c > 0x7E) return true;
    auto any_of = [c](std::string_view chars) { return chars.find(static_cast<char>(c)) != std::string_view::npos; };
    switch (set) {
        case EncodeSet::C0Control: return false;
        case EncodeSet::Fragment: return any_of(" \"<>`");
        case EncodeSet::Query: return any_of(" \"#<>");
        case EncodeSet::SpecialQuery: return any_of(" \"#<>'");
        case EncodeSet::Path: return any_of(" \"#<>?^`{}");
        case EncodeSet::Userinfo: return any_of(" \"#<>?^`{}/:;=@[\\]|");
    }
    return false;
}

std::string percent_encode(std::string_view text, EncodeSet set) {
    std::string out;
    for (char ch : text) {
        // Where char is signed, a byte such as 0xC3 would be negative; as unsigned it formats to
        // "%C3".
        auto c = static_cast<unsigned char>(ch);
        if (in_set(c, set)) {
            out += fmt::format("%{:02X}", c);
        } else {
            out += ch;
        }
    }
    return out;
}

bool is_single_dot(std::string_view segment) { return segment == "." || lowered(segment) == "%2e"; }

// A dot may also arrive escaped, in either case, so ".%2E" climbs a level just as ".." does.
bool is_double_dot(std::string_view segment) {
    std::string s = lowered(segment);
    return s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e";
}

// Hosts: an IPv6 literal in brackets, a domain (web schemes) or an opaque host.
std::optional<std::string> parse_host(std::string_view host, bool special) {
    if (host.starts_with('[')) {
        // The size check turns away "[]", which has brackets but no address.
        if (!host.ends_with(']') || host.size() < 3) return std::nullopt;
        for (char c : host.substr(1, host.size() - 2)) {
            if (!(is_digit(c) || (lower(c) >= 'a' && lower(c) <= 'f') || c == ':' || c == '.')) return std::nullopt;
        }
        return lowered(host);
    }
    // The explicit length is needed because the first forbidden character is NUL, which would
    // otherwise end the literal at once.
    constexpr std::string_view kForbidden = std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17);
    for (char c : host) {
        if (kForbidden.find(c) != std::string_view::npos) return std::nullopt;
        if (special && (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F || c == '%')) {
            return std::nullopt;  // a domain: ASCII only, and no escapes to decode
        }
    }
    // Web hosts compare without case and are lowered; an opaque host keeps its case and has its
    // non-ASCII bytes escaped.
    return special ? lowered(host) : percent_encode(host, EncodeSet::C0Control);
}

struct Authority {
    std::string userinfo;  // encoded, with its "@"
    std::string host;
    std::optional<int> port;
};

std::optional<Authority> parse_authority(std::string_view text, std::string_view scheme, bool special) {
    Authority authority;
    // The last "@" ends the user info, so in "a@b@host" the host is "host" and the earlier sign is
    // encoded, giving "a%40b@".
    if (auto at = text.rfind('@'); at != std::string_view::npos) {
        std::string_view info = text.substr(0, at);
        auto colon = info.find(':');
        authority.userinfo = percent_encode(info.substr(0, colon), EncodeSet::Userinfo);
        // A colon with no password after it is dropped: "u:@h" gives "u@".
        if (colon != std::string_view::npos && colon + 1 < info.size()) {
            authority.userinfo += ':';
            authority.userinfo += percent_encode(info.substr(colon + 1), EncodeSet::Userinfo);
        }
        authority.userinfo += "@";
        text = text.substr(at + 1);
    }
    std::string_view host = text;
    auto colon = text.rfind(':');
    // Colons inside an IPv6 literal are not port separators. In "[::1]:80" the last colon comes
    // after the bracket and counts; in "[::1]" it comes before and the whole text is the host.
    if (colon != std::string_view::npos && (text.find(']') == std::string_view::npos || colon > text.find(']'))) {
        host = text.substr(0, colon);
        std::string_view port = text.substr(colon + 1);
        if (!port.empty()) {
            int value = 0;
            for (char c : port) {
                if (!is_digit(c)) return std::nullopt;
                value = value * 10 + (c - '0');
                // Checked after every digit, so a long run of digits is refused before the int can
                // overflow.
                if (value > 65535) return std::nullopt;
            }
            if (value != default_port(scheme)) authority.port = value;
        }
    }
    if (host.empty()) {
        bool has_port_text = colon != std::string_view::npos;
        if ((special && scheme != "file") || !authority.userinfo.empty() || has_port_text) return std::nullopt;
        return authority;
    }
    auto parsed = parse_host(host, special);
    if (!parsed) return std::nullopt;
    authority.host = *parsed;
    return authority;
}

// A hierarchical path: segments with "." and ".." resolved, as "/a/b".
std::string resolve_path(std::string_view text, bool special) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    // The leading slash is skipped because it would otherwise yield an empty first segment; the
    // joining loop puts it back.
    if (!text.empty() && (text[0] == '/' || (special && text[0] == '\\'))) start = 1;
    while (true) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '/' && !(special && text[end] == '\\')) ++end;
        std::string_view segment = text.substr(start, end - start);
        bool last = end >= text.size();
        if (is_double_dot(segment)) {
            // At the root there is nothing to remove, so extra ".." segments have no effect.
            if (!segments.empty()) segments.pop_back();
            // A closing dot segment leaves an empty one behind to keep the trailing slash:
            // "/a/b/.." becomes "/a/", and "/a/.." becomes "/".
            if (last) segments.emplace_back();
        } else if (is_single_dot(segment)) {
            if (last) segments.emplace_back();
        } else {
            segments.push_back(percent_encode(segment, EncodeSet::Path));
        }
        if (last) break;
        start = end + 1;
    }
    std::string path;
    for (const auto& segment : segments) path += "/" + segment;
    return path;
}

// The input without the leading and trailing C0 controls and spaces, and with
// every tab and line break removed.
std::string clean_input(std::string_view text) {
    auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
    std::string out;
    for (char c : text) {
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    }
    return out;
}

}  // namespace

std::optional<ParsedUrl> parse_absolute_url(std::string_view input) {
    // The views below point into this cleaned copy, so it has to stay alive and unchanged until
    // the end.
    std::string text = clean_input(input);
    std::size_t colon = 0;
    if (text.empty() || !is_alpha(text[0])) return std::nullopt;
    while (colon < text.size() && (is_alpha(text[colon]) || is_digit(text[colon]) || text[colon] == '+' ||
                                   text[colon] == '-' || text[colon] == '.')) {
        ++colon;
    }
    if (colon >= text.size() || text[colon] != ':') return std::nullopt;

    ParsedUrl url;
    url.scheme = lowered(std::string_view(text).substr(0, colon));
    bool special = is_special(url.scheme);
    std::string_view rest = std::string_view(text).substr(colon + 1);

    std::optional<std::string> fragment;
    // The fragment is cut off before the query, so a "?" after the "#" stays part of the fragment.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        fragment = percent_encode(rest.substr(hash + 1), EncodeSet::Fragment);
        rest = rest.substr(0, hash);
    }
    // An optional tells a missing query from an empty one: "x:a?" keeps its question mark.
    std::optional<std::string> query;
    if (auto mark = rest.find('?'); mark != std::string_view::npos) {
        query = percent_encode(rest.substr(mark + 1), special ? EncodeSet::SpecialQuery : EncodeSet::Query);
        rest = rest.substr(0, mark);
    }

    auto is_slash = [special](char c) { return c == '/' || (special && c == '\\'); };
    std::string authority_text;
    if (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1])) {
        rest.remove_prefix(2);
        std::size_t end = 0;
        while (end < rest.size() && !is_slash(rest[end])) ++end;
        auto authority = parse_authority(rest.substr(0, end), url.scheme, special);
        if (!authority) return std::nullopt;
        rest.remove_prefix(end);
        url.has_authority = true;
        authority_text = "//" + authority->userinfo + authority->host;
        if (authority->port) authority_text += ":" + std::to_string(*authority->port);
    } else if (special) {
        return std::nullopt;  // web URLs are taken only with their authority
    }

    if (url.has_authority || (!rest.empty() && is_slash(rest[0]))) {
        url.path = (rest.empty() && !special) ? std::string() : resolve_path(rest, special);
    } else {
        url.path = percent_encode(rest, EncodeSet::C0Control);  // an opaque path: "varnel:settings"
    }

    url.href = url.scheme + ":" + authority_text;
    // Without this, a path starting with two slashes would read back as an authority. "x:/a/..//b"
    // resolves to the path "//b" and is written "x:/.//b"; the path field itself stays "//b".
    if (!url.has_authority && url.path.starts_with("//")) url.href += "/.";
    url.href += url.path;
    if (query) url.href += "?" + *query;
    if (fragment) url.href += "#" + *fragment;
    return url;
}

}  // namespace varnel::main

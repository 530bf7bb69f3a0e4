/*
 * Splits the text of an absolute URL into scheme, path and a normalised href, or gives nothing if
 * a part is invalid. parse_absolute_url drives the work: it cleans the input, reads the scheme,
 * cuts off fragment and query, then hands the rest to parse_authority and resolve_path, and
 * finally joins the encoded parts again. The scheme comes first because it decides how slashes,
 * hosts and empty paths are read. The helpers keep no state, and a nullopt from any of the host,
 * port or address steps rejects the whole URL.
 */
#include "shell/url.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "base/url_encoding.h"

namespace varnel::shell {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

// These schemes take a backslash as a slash, need an authority, have ASCII hosts in lower case and
// get "/" for an empty path. Other schemes follow the looser branches.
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

using base::url::EncodeSet;
using base::url::percent_encode;

// An escaped dot counts as a dot, so "%2E" cannot slip past the resolving of segments as an
// ordinary name.
bool is_single_dot(std::string_view segment) { return segment == "." || lowered(segment) == "%2e"; }

bool is_double_dot(std::string_view segment) {
    std::string s = lowered(segment);
    return s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e";
}

// Gives -1 for anything that is not a hex digit, including the '\0' that parse_ipv6 reads past the
// end, which is what stops its digit loop.
int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    char l = lower(c);
    return l >= 'a' && l <= 'f' ? l - 'a' + 10 : -1;
}

// The URL Standard's IPv6 parser: eight 16-bit pieces, "::" once, and an IPv4
// tail in place of the last two pieces.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
    std::array<std::uint16_t, 8> address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t i = 0;
    // Reads past the end give '\0', which is no digit, dot or colon, so the lookahead below needs
    // no bounds checks of its own.
    auto at = [&](std::size_t k) { return k < input.size() ? input[k] : '\0'; };
    if (at(i) == ':') {
        if (at(i + 1) != ':') return std::nullopt;
        i += 2;
        // The "::" uses up one piece itself, and compress holds the index of the first piece after
        // it. For "::1" both become 1 and the value 1 lands in address[1] until the final shift.
        compress = ++piece;
    }
    while (i < input.size()) {
        if (piece == 8) return std::nullopt;
        // A colon where a piece should start is the second half of "::", since the single colon
        // after a piece is consumed further down. A second "::" would leave the sizes of the gaps
        // undecided.
        if (input[i] == ':') {
            if (compress) return std::nullopt;
            ++i;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && hex_value(at(i)) >= 0) {
            value = value * 16 + static_cast<unsigned>(hex_value(at(i)));
            ++i;
            ++length;
        }
        if (at(i) == '.') {
            // The dot shows that the digits just read were decimal, so the index goes back and
            // they are read again. The tail fills two pieces, so piece may be at most 6.
            if (length == 0 || piece > 6) return std::nullopt;
            i -= length;
            int numbers_seen = 0;
            while (i < input.size()) {
                if (numbers_seen > 0) {
                    if (input[i] != '.' || numbers_seen >= 4) return std::nullopt;
                    ++i;
                }
                if (!is_digit(at(i))) return std::nullopt;
                int ipv4_piece = -1;
                while (is_digit(at(i))) {
                    int number = at(i) - '0';
                    if (ipv4_piece == -1) {
                        ipv4_piece = number;
                    } else if (ipv4_piece == 0) {
                        return std::nullopt;  // no leading zeros
                    } else {
                        ipv4_piece = ipv4_piece * 10 + number;
                    }
                    // Checked after each digit, so a long run of digits is refused before the
                    // number can overflow.
                    if (ipv4_piece > 255) return std::nullopt;
                    ++i;
                }
                // Two decimal numbers share one piece: 192.168 gives 192 * 256 + 168 = 0xc0a8. The
                // piece index therefore moves on after the second and fourth number only.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (at(i) == ':') {
            ++i;
            // A single colon at the end, as in "1:", promises a piece that never comes. "1::"
            // passes, because its second colon is still there to read.
            if (i >= input.size()) return std::nullopt;
        } else if (i < input.size()) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    // Moves the pieces after the gap to the end, last one first, and leaves zeros in the gap. For
    // "1::2:3" piece is 4 and compress 2, so two swaps take address[3] to 7 and address[2] to 6,
    // giving 1:0:0:0:0:0:2:3.
    if (compress) {
        std::size_t swaps = piece - *compress;
        for (std::size_t k = 7; k != 0 && swaps > 0; --k, --swaps) std::swap(address[k], address[*compress + swaps - 1]);
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

// Lower-case hex pieces; the first longest run of two or more zero pieces becomes "::".
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
    // Starting from a length of 1 leaves a lone zero piece written out, and the strict comparison
    // below lets the first of two equal runs win.
    std::size_t best = 8, best_length = 1;
    for (std::size_t k = 0; k < 8;) {
        std::size_t end = k;
        while (end < 8 && address[end] == 0) ++end;
        if (end - k > best_length) {
            best = k;
            best_length = end - k;
        }
        k = end == k ? k + 1 : end;
    }
    std::string out = "[";
    for (std::size_t k = 0; k < 8; ++k) {
        if (k == best) {
            // A piece before the run has already written its own colon, so one more completes the
            // "::"; at the start both are needed. 1:0:0:2:0:0:0:3 has its best run at 4 with
            // length 3 and becomes "[1:0:0:2::3]".
            out += k == 0 ? "::" : ":";
            k += best_length - 1;
            continue;
        }
        out += fmt::format("{:x}", address[k]);
        if (k != 7) out += ':';
    }
    return out + "]";
}

// Hosts: an IPv6 literal in brackets, a domain (web schemes) or an opaque host.
std::optional<std::string> parse_host(std::string_view host, bool special) {
    if (host.starts_with('[')) {
        if (!host.ends_with(']') || host.size() < 2) return std::nullopt;
        auto address = parse_ipv6(host.substr(1, host.size() - 2));
        if (!address) return std::nullopt;
        return serialize_ipv6(*address);
    }
    // The length is passed explicitly because the list begins with a NUL byte, which would
    // otherwise end the string at once.
    constexpr std::string_view kForbidden = std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17);
    for (char c : host) {
        if (kForbidden.find(c) != std::string_view::npos) return std::nullopt;
        if (special && (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F || c == '%')) {
            return std::nullopt;  // a domain: ASCII only, and no escapes to decode
        }
    }
    return special ? lowered(host) : percent_encode(host, EncodeSet::C0Control);
}

struct Authority {
    std::string userinfo;  // encoded, with its "@"; empty when both credentials are
    std::string host;
    std::optional<int> port;
};

std::optional<Authority> parse_authority(std::string_view text, std::string_view scheme, bool special) {
    Authority authority;
    bool at_seen = false;
    // The last "@" ends the credentials, so in "a@b@host" the user is "a@b". Within them the first
    // colon parts user from password, and "u:p:q@host" has the password "p:q".
    if (auto at = text.rfind('@'); at != std::string_view::npos) {
        at_seen = true;
        std::string_view info = text.substr(0, at);
        auto colon = info.find(':');
        std::string user = percent_encode(info.substr(0, colon), EncodeSet::Userinfo);
        std::string password =
            colon == std::string_view::npos ? std::string() : percent_encode(info.substr(colon + 1), EncodeSet::Userinfo);
        if (!user.empty() || !password.empty()) {
            authority.userinfo = password.empty() ? user + "@" : user + ":" + password + "@";
        }
        text = text.substr(at + 1);
    }
    std::string_view host = text;
    auto colon = text.rfind(':');
    // Only a colon after the closing bracket starts a port: "[::1]:80" has one, while the colons
    // of "[::1]" belong to the address.
    if (colon != std::string_view::npos && (text.find(']') == std::string_view::npos || colon > text.find(']'))) {
        host = text.substr(0, colon);
        std::string_view port = text.substr(colon + 1);
        // A bare colon, as in "host:", is accepted and leaves no port.
        if (!port.empty()) {
            int value = 0;
            for (char c : port) {
                if (!is_digit(c)) return std::nullopt;
                value = value * 10 + (c - '0');
                if (value > 65535) return std::nullopt;
            }
            if (value != default_port(scheme)) authority.port = value;
        }
    }
    if (host.empty()) {
        bool has_port_text = colon != std::string_view::npos;
        if ((special && scheme != "file") || at_seen || has_port_text) return std::nullopt;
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
    // The leading slash only opens the first segment; counting it would put an empty segment in
    // front.
    if (!text.empty() && (text[0] == '/' || (special && text[0] == '\\'))) start = 1;
    while (true) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '/' && !(special && text[end] == '\\')) ++end;
        std::string_view segment = text.substr(start, end - start);
        bool last = end >= text.size();
        // A ".." with nothing left to remove is ignored, so the path cannot climb above its root.
        // A dot segment at the end leaves an empty segment to keep the trailing slash: "/a/b/.."
        // becomes "/a/".
        if (is_double_dot(segment)) {
            if (!segments.empty()) segments.pop_back();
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

}  // namespace

std::optional<ParsedUrl> parse_absolute_url(std::string_view input) {
    std::string text = base::url::clean_input(input);
    std::size_t colon = 0;
    if (text.empty() || !is_alpha(text[0])) return std::nullopt;
    while (colon < text.size() && (is_alpha(text[colon]) || is_digit(text[colon]) || text[colon] == '+' ||
                                   text[colon] == '-' || text[colon] == '.')) {
        ++colon;
    }
    // Without a colon right after the scheme characters the text is a relative reference and is
    // refused.
    if (colon >= text.size() || text[colon] != ':') return std::nullopt;

    ParsedUrl url;
    url.scheme = lowered(std::string_view(text).substr(0, colon));
    bool special = is_special(url.scheme);
    std::string_view rest = std::string_view(text).substr(colon + 1);

    std::optional<std::string> fragment;
    // The fragment must be cut before the query, because a "?" after the "#" belongs to the
    // fragment: "varnel:x#a?b" has no query. Both stay optional so that an empty one still keeps
    // its "?" or "#" in href.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        fragment = percent_encode(rest.substr(hash + 1), EncodeSet::Fragment);
        rest = rest.substr(0, hash);
    }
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
        // An opaque path: "varnel:settings". Spaces that end it before a query or
        // fragment go, as they would at the end of the input.
        if (query || fragment) {
            while (rest.ends_with(' ')) rest.remove_suffix(1);
        }
        url.path = percent_encode(rest, EncodeSet::C0Control);
    }

    url.href = url.scheme + ":" + authority_text;
    // Without an authority, a path such as "//x" right after the colon would be read back as a
    // host. "varnel:/.//x" resolves to the path "//x", and the "/." put in front restores the same
    // href; url.path itself stays "//x".
    if (!url.has_authority && url.path.starts_with("//")) url.href += "/.";
    url.href += url.path;
    if (query) url.href += "?" + *query;
    if (fragment) url.href += "#" + *fragment;
    return url;
}

}  // namespace varnel::shell

/*
 * Builds the policy text for the settings page and places it in a document. Script hashes from
 * sha256_hash_source go into compose_policy, which splits the policy at semicolons and joins it
 * again, and with_policy_element then writes the result into the HTML as an escaped attribute. The
 * functions share no state and leave their inputs unchanged.
 */
#include "webhost/content_policy.h"

#include <QCryptographicHash>


namespace varnel::webhost {

namespace {

std::string_view trim(std::string_view text) {
    auto first = text.find_first_not_of(" \t\n\r\f");
    // Text of nothing but whitespace ends here, before the length is computed from npos.
    // compose_policy relies on the empty result to drop blank directives.
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(" \t\n\r\f");
    return text.substr(first, last - first + 1);
}

// Escapes for a value in double quotes, so the single quotes around policy keywords such as 'self'
// stay as they are. Each input character is handled once, so the "&" of an entity is not escaped
// again.
std::string escape_attribute(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] - 'A' + 'a') : b[i];
        if (x != y) return false;
    }
    return true;
}

// Offset of the first start tag `<name` (any case) that ends its name there, or npos.
std::size_t find_start_tag(std::string_view html, std::string_view name) {
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        // A match needs "<", the name and one closing character, so "head" needs 6. Later
        // positions have even less text left, which is why the search ends here instead of
        // continuing.
        if (html.size() - at < name.size() + 2) return std::string_view::npos;
        if (!ascii_iequal(html.substr(at + 1, name.size()), name)) continue;
        // The character after the name must end it; otherwise "<header>" would match "head".
        char next = html[at + 1 + name.size()];
        if (next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == '/') return at;
    }
    return std::string_view::npos;
}

}  // namespace

std::string sha256_hash_source(std::string_view bytes) {
    QByteArray digest = QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                                 QCryptographicHash::Sha256);
    return "'sha256-" + digest.toBase64().toStdString() + "'";
}

std::string compose_policy(std::string_view policy, std::span<const std::string> script_sources) {
    std::string out;
    bool found = false;
    std::size_t start = 0;
    // The comparison includes the end so that an empty policy or a trailing ";" gives one last
    // blank directive, which is skipped. The next start is then size + 1 and the loop stops.
    while (start <= policy.size()) {
        std::size_t end = policy.find(';', start);
        if (end == std::string_view::npos) end = policy.size();
        std::string directive(trim(policy.substr(start, end - start)));
        start = end + 1;
        if (directive.empty()) continue;
        std::string_view name = std::string_view(directive).substr(0, directive.find_first_of(" \t"));
        // The whole name is compared, so "script-src-elem" does not match. Only the first
        // script-src is extended, since browsers ignore a repeated directive.
        if (!found && ascii_iequal(name, "script-src")) {
            found = true;
            for (const auto& source : script_sources) directive += " " + source;
        }
        if (!out.empty()) out += "; ";
        out += directive;
    }
    // With no sources nothing is added, because an empty script-src would forbid every script.
    if (!found && !script_sources.empty()) {
        if (!out.empty()) out += "; ";
        out += "script-src";
        for (const auto& source : script_sources) out += " " + source;
    }
    return out;
}

std::string with_policy_element(std::string_view html, std::string_view policy) {
    std::string element = "<meta http-equiv=\"Content-Security-Policy\" content=\"" + escape_attribute(policy) + "\">";
    std::size_t at = 0;
    // A policy in a meta element governs only what follows it, so it goes directly behind the head
    // tag. Without one it goes behind the doctype, as content before a doctype would put the page
    // in quirks mode: for "<!doctype html><p>" the offset is 15. An unclosed tag puts it at the
    // end.
    if (std::size_t head = find_start_tag(html, "head"); head != std::string_view::npos) {
        std::size_t close = html.find('>', head);
        at = close == std::string_view::npos ? html.size() : close + 1;
    } else if (std::size_t doctype = find_start_tag(html, "!doctype"); doctype != std::string_view::npos) {
        std::size_t close = html.find('>', doctype);
        at = close == std::string_view::npos ? html.size() : close + 1;
    }
    std::string out;
    out.reserve(html.size() + element.size());
    out.append(html.substr(0, at));
    out.append(element);
    out.append(html.substr(at));
    return out;
}

}  // namespace varnel::webhost

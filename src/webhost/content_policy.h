#pragma once
// The settings page's content security policy. The built-in text is composed with
// the hash sources of the page's scripts; the engine gets it as a meta element at
// the start of the served document's head, since a scheme handler of this Qt
// cannot set response headers.
#include <span>
#include <string>
#include <string_view>

namespace varnel::webhost {

inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: https:; "
    "connect-src 'self' https: http:; font-src 'self' data:";

// "'sha256-" + the standard Base64 of the SHA-256 digest of `bytes` + "'".
std::string sha256_hash_source(std::string_view bytes);

// `policy` with `script_sources` appended to its "script-src" directive (added
// when the policy has none); every other directive stays as written.
std::string compose_policy(std::string_view policy, std::span<const std::string> script_sources);

// `html` with <meta http-equiv="Content-Security-Policy" content="policy"> as the
// first element of its head (right after the doctype when the document has no
// head start tag, where the parser opens the head itself).
std::string with_policy_element(std::string_view html, std::string_view policy);

}  // namespace varnel::webhost

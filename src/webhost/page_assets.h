#pragma once
// The settings page's files, compiled into the program at build time (one
// Brotli stream each) and served to the settings window's web view. Nothing of
// the page is read from disk at run time, and a request path is only ever a key
// of this table: never a file-system path.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::webhost {

struct EmbeddedAsset {
    std::string_view key;  // the file's path from the site root, starting with "/"
    const unsigned char* data;
    std::size_t size;        // compressed
    std::size_t plain_size;  // as the page's build wrote it
};

// The table the build generated from the page's output folder.
std::span<const EmbeddedAsset> embedded_assets();

// What the web view gets for one request.
struct ServedAsset {
    std::string key;   // the table entry that answered
    std::string mime;  // from the key's extension
    std::string body;  // plain bytes; a document carries its content security policy
};

// Percent-decodes a URL path. A "%" that does not start two hex digits stays as
// it is: such a path is no key and falls back like any other miss.
std::string percent_decode(std::string_view path);

// The plain bytes of one entry, or nothing when its stream does not decode to
// exactly its recorded size.
std::optional<std::string> decompress_asset(const EmbeddedAsset& asset);

// The MIME type served for a key: "text/html", "text/css", "text/javascript",
// else "application/octet-stream".
std::string_view mime_type_for(std::string_view key);

// The hash sources of the table's script bundles ("'sha256-<base64>'"), over
// their plain bytes.
std::vector<std::string> script_hash_sources(std::span<const EmbeddedAsset> table);

// Answers a request path (without its query): decoded, one trailing "/" dropped,
// empty standing for the entry document; then the key itself, the key + ".html",
// the key + "/index.html" and finally "/index.html". A document (a key ending in
// ".html") gets `policy` as the first element of its head. Nothing when even the
// entry document is missing.
std::optional<ServedAsset> serve_asset(std::span<const EmbeddedAsset> table, std::string_view path,
                                       std::string_view policy);

}  // namespace varnel::webhost

/*
 * Answers page requests from a table of compressed assets. serve_asset decodes the path, tries a
 * fixed list of keys, decompresses the first hit and adds the policy to HTML documents.
 * script_hash_sources goes through the same decompression, so the hashes cover the bytes that are
 * served. The table is only read, and no decompressed copy is kept between calls.
 */
#include "webhost/page_assets.h"

#include <brotli/decode.h>

#include "webhost/log.h"
#include "webhost/content_policy.h"

namespace varnel::webhost {

namespace {

constexpr std::string_view kLogTarget = "varnel::assets";
constexpr std::string_view kEntryDocument = "/index.html";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

const EmbeddedAsset* find(std::span<const EmbeddedAsset> table, std::string_view key) {
    for (const auto& asset : table) {
        if (asset.key == key) return &asset;
    }
    return nullptr;
}

}  // namespace

std::string percent_decode(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Both digits must lie inside the path, so a trailing "%4" is copied as it is. "%41" gives
        // 4 * 16 + 1 = 65, the letter A. Output is not decoded again: "%2541" becomes "%41".
        if (path[i] == '%' && i + 2 < path.size() && hex_value(path[i + 1]) >= 0 && hex_value(path[i + 2]) >= 0) {
            out += char(hex_value(path[i + 1]) * 16 + hex_value(path[i + 2]));
            i += 2;
        } else {
            out += path[i];
        }
    }
    return out;
}

std::optional<std::string> decompress_asset(const EmbeddedAsset& asset) {
    std::string plain(asset.plain_size, '\0');
    // Goes in as the buffer's capacity and comes back as the number of bytes written. A stream
    // that is too long fails in the decoder; one that is too short is caught by the size
    // comparison.
    std::size_t decoded = plain.size();
    auto status = BrotliDecoderDecompress(asset.size, asset.data, &decoded, reinterpret_cast<uint8_t*>(plain.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.plain_size) return std::nullopt;
    return plain;
}

std::string_view mime_type_for(std::string_view key) {
    if (ends_with(key, ".html")) return "text/html";
    if (ends_with(key, ".css")) return "text/css";
    if (ends_with(key, ".js")) return "text/javascript";
    return "application/octet-stream";
}

std::vector<std::string> script_hash_sources(std::span<const EmbeddedAsset> table) {
    std::vector<std::string> sources;
    for (const auto& asset : table) {
        if (!ends_with(asset.key, ".js")) continue;
        // A bundle that does not decompress adds no source, and serve_asset refuses it as well.
        if (auto plain = decompress_asset(asset)) sources.push_back(sha256_hash_source(*plain));
    }
    return sources;
}

std::optional<ServedAsset> serve_asset(std::span<const EmbeddedAsset> table, std::string_view path,
                                       std::string_view policy) {
    std::string decoded = percent_decode(path);
    // The slash is dropped before the empty test, so "/" becomes empty and then the entry
    // document. Decoding came first, so a trailing "%2F" counts as a slash too.
    if (decoded.ends_with('/')) decoded.pop_back();
    if (decoded.empty()) decoded = kEntryDocument;
    if (!decoded.starts_with('/')) decoded.insert(decoded.begin(), '/');

    // The order sets the precedence: "/about/" tries "/about", "/about.html", "/about/index.html"
    // and then "/index.html". An unknown path therefore still gets the entry document.
    const std::string candidates[] = {decoded, decoded + ".html", decoded + "/index.html", std::string(kEntryDocument)};
    const EmbeddedAsset* found = nullptr;
    for (std::size_t i = 0; i < std::size(candidates) && found == nullptr; ++i) {
        found = find(table, candidates[i]);
        if (found == nullptr && i + 1 < std::size(candidates)) {
            log.debug(kLogTarget, "Asset {:?} not found; trying {:?}", candidates[i], candidates[i + 1]);
        }
    }
    if (found == nullptr) {
        log.debug(kLogTarget, "Asset {:?} not found", std::string(kEntryDocument));
        return std::nullopt;
    }
    // A damaged asset ends the request; the remaining candidates are not tried.
    auto plain = decompress_asset(*found);
    if (!plain) {
        log.error(kLogTarget, "The embedded asset {} is damaged", found->key);
        return std::nullopt;
    }
    // Key and MIME type come from the entry that matched, not from the request, so a path that
    // fell back to "/index.html" is served as HTML with the policy.
    ServedAsset served{std::string(found->key), std::string(mime_type_for(found->key)), std::move(*plain)};
    if (ends_with(served.key, ".html")) served.body = with_policy_element(served.body, policy);
    return served;
}

}  // namespace varnel::webhost

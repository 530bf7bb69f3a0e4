// The embedded page: lookup with its fall-backs, decoding, MIME types and the
// policy element of served documents, over a small table of our own and over the
// table the build embedded.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "webhost/content_policy.h"
#include "webhost/page_assets.h"

namespace varnel::webhost {
namespace {

// Owns the compressed bytes of a hand-made table.
class Table {
public:
    // Compresses plain and appends an entry that records both sizes. Returning the table itself
    // lets calls be chained.
    Table& add(std::string key, std::string plain) {
        // Goes in as the buffer's capacity and comes back from the encoder as the number of bytes
        // written, to which packed is then cut.
        std::size_t size = BrotliEncoderMaxCompressedSize(plain.size()) + 16;
        std::string packed(size, '\0');
        EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                          reinterpret_cast<const uint8_t*>(plain.data()), &size,
                                          reinterpret_cast<uint8_t*>(packed.data())));
        packed.resize(size);
        keys_.push_back(std::move(key));
        bytes_.push_back(std::move(packed));
        // The entry holds a raw pointer into the string just stored, so it must be built from
        // bytes_.back() and not from the moved-from packed.
        entries_.push_back({keys_.back(), reinterpret_cast<const unsigned char*>(bytes_.back().data()),
                            bytes_.back().size(), plain.size()});
        return *this;
    }
    // The span is valid while the table lives and until the next add, which may reallocate the
    // vector.
    std::span<const EmbeddedAsset> entries() const { return entries_; }

private:
    // Deques, because push_back leaves existing elements where they are. In a vector, growth would
    // move the strings, and a short one that keeps its characters inside the object would leave
    // its entry's pointer dangling.
    std::deque<std::string> keys_;
    std::deque<std::string> bytes_;
    std::vector<EmbeddedAsset> entries_;
};

constexpr std::string_view kDocument =
    "<!doctype html><html lang=\"en\"><head>\n<meta charset=\"UTF-8\" />\n<title>Page</title>\n"
    "<script type=\"module\" crossorigin src=\"/assets/app-1.js\"></script></head>\n<body><div id=\"root\"></div>"
    "</body></html>\n";
constexpr std::string_view kScript = "document.getElementById('root').textContent = 'hi';\n";
constexpr std::string_view kSheet = "body { margin: 0 }\n";
constexpr std::string_view kPolicy = "script-src 'self'";

// Keys go in ascending order with the document last; the damaged-entry test relies on that last
// place.
Table site() {
    Table table;
    table.add("/assets/app-1.css", std::string(kSheet))
        .add("/assets/app-1.js", std::string(kScript))
        .add("/help/index.html", "<html><head></head><body>help</body></html>")
        .add("/index.html", std::string(kDocument));
    // The table is moved or built in place, never copied. Moving a deque keeps its elements at
    // their addresses, so the entries stay valid; a copy's entries would still point into the
    // original's strings.
    return table;
}

// Expected bodies come from the same function family that serving is checked against, so the
// placement of the element needs its own literal check.
std::string with_policy(std::string_view document) { return with_policy_element(document, kPolicy); }

TEST(PageAssets, PercentDecodingLeavesMalformedEscapesAlone) {
    // A percent sign without two hex digits after it is kept, and decoding goes on at the next
    // character: in "/%%41" the first sign stays and "%41" becomes "A". The "%00" result needs an
    // explicit length, since a plain literal would end at the zero byte.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/index%2Ehtml", "/index.html"},
        {"/a%20b", "/a b"},
        {"/%2e%2e/%2E%2e", "/../.."},
        {"/x%00y", std::string_view("/x\0y", 4)},
        {"/100%", "/100%"},
        {"/%zz%4", "/%zz%4"},
        {"/%%41", "/%A"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(percent_decode(in), out) << in;
}

TEST(PageAssets, EveryPathFindsItsEntryOrFallsBackToTheDocument) {
    Table table = site();
    struct Case {
        std::string_view path;
        std::string_view key;
    };
    // The forms are tried on the decoded path: "/help/" loses its slash, misses as "/help" and
    // "/help.html", and hits "/help/index.html". A decoded zero byte stays part of the path, so
    // "/assets/app-1.js%00.html" does not shorten to the script's key.
    const Case cases[] = {
        {"", "/index.html"},
        {"/", "/index.html"},
        {"/index.html", "/index.html"},
        {"/index", "/index.html"},          // + ".html"
        {"/index%2Ehtml", "/index.html"},   // decoded first
        {"/help", "/help/index.html"},      // + "/index.html"
        {"/help/", "/help/index.html"},     // one trailing "/" dropped
        {"/assets/app-1.js", "/assets/app-1.js"},
        {"/assets/app-1.css", "/assets/app-1.css"},
        {"/assets/", "/index.html"},        // "/assets" misses every form
        {"/varnel.svg", "/index.html"},     // the icon link names no asset
        {"/packs", "/index.html"},
        {"assets/app-1.js", "/assets/app-1.js"},
        // Never a file-system path: these only miss.
        {"/../../etc/passwd", "/index.html"},
        {"/assets/%2e%2e/%2e%2e/etc/passwd", "/index.html"},
        {"/assets/app-1.js%00.html", "/index.html"},
        {"/%zz", "/index.html"},
        {"/ASSETS/app-1.js", "/index.html"},  // keys compare exactly
    };
    for (const auto& c : cases) {
        auto served = serve_asset(table.entries(), c.path, kPolicy);
        // Stops the test before an empty result is dereferenced.
        ASSERT_TRUE(served) << c.path;
        EXPECT_EQ(served->key, c.key) << c.path;
    }
}

TEST(PageAssets, DocumentsCarryThePolicyAndNothingElseDoes) {
    Table table = site();
    auto document = serve_asset(table.entries(), "/", kPolicy);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->mime, "text/html");
    EXPECT_EQ(document->body, with_policy(kDocument));
    // Spelled out by hand, this shows that the element directly follows the opening head tag,
    // ahead of the script it has to govern.
    EXPECT_NE(document->body.find("<head><meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'self'\">"),
              std::string::npos);

    auto script = serve_asset(table.entries(), "/assets/app-1.js", kPolicy);
    ASSERT_TRUE(script);
    EXPECT_EQ(script->mime, "text/javascript");
    EXPECT_EQ(script->body, kScript);  // byte for byte, no policy

    auto sheet = serve_asset(table.entries(), "/assets/app-1.css", kPolicy);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->mime, "text/css");
    EXPECT_EQ(sheet->body, kSheet);
}

// A request fails in two cases: the fall-back document is itself absent, or the entry found does
// not decompress to its recorded size.
TEST(PageAssets, MissingDocumentOrDamagedEntryFailsTheRequest) {
    Table no_document;
    no_document.add("/assets/app-1.js", std::string(kScript));
    EXPECT_TRUE(serve_asset(no_document.entries(), "/assets/app-1.js", kPolicy));
    EXPECT_FALSE(serve_asset(no_document.entries(), "/", kPolicy));
    // An unknown path ends at "/index.html" too, so without that entry it fails just as "/" does.
    EXPECT_FALSE(serve_asset(no_document.entries(), "/other", kPolicy));

    Table table = site();
    // Copies only the records; their data pointers still lead into table, which must outlive them.
    std::vector<EmbeddedAsset> damaged(table.entries().begin(), table.entries().end());
    damaged.back().plain_size += 1;  // the stream no longer matches its record
    EXPECT_FALSE(serve_asset(damaged, "/", kPolicy));
    // Bytes that are no valid Brotli stream; the 4 passed below is the claimed plain size.
    const unsigned char garbage[] = {0xff, 0xff, 0xff, 0xff};
    EXPECT_FALSE(decompress_asset(EmbeddedAsset{"/x.js", garbage, sizeof garbage, 4}));
}

TEST(PageAssets, MimeTypesFollowTheExtension) {
    // Only the last extension counts, so "a.js.map" is not a script. Types outside the known ones,
    // SVG among them, get the generic binary type.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/index.html", "text/html"},
        {"/assets/a.css", "text/css"},
        {"/assets/a.js", "text/javascript"},
        {"/assets/a.js.map", "application/octet-stream"},
        {"/favicon.svg", "application/octet-stream"},
    };
    for (const auto& [key, mime] : cases) EXPECT_EQ(mime_type_for(key), mime) << key;
}

// The table of this build: the page (or its placeholder) whole and intact, its
// document naming its script, whose hash is in the document's policy.
TEST(PageAssets, BuiltTableServesTheWholePage) {
    auto table = embedded_assets();
    ASSERT_FALSE(table.empty());
    std::vector<std::string> scripts;
    for (const auto& asset : table) {
        EXPECT_TRUE(asset.key.starts_with("/")) << asset.key;
        auto plain = decompress_asset(asset);
        ASSERT_TRUE(plain) << asset.key;
        EXPECT_EQ(plain->size(), asset.plain_size);
        if (asset.key.ends_with(".js")) scripts.push_back(std::string(asset.key));
    }
    // Fatal, because scripts[0] is read below and the single hash source is taken to belong to
    // this script.
    ASSERT_EQ(scripts.size(), 1u);

    auto sources = script_hash_sources(table);
    ASSERT_EQ(sources.size(), 1u);
    // Composed from the table's own hashes, so the document is served here with the policy that
    // its script has to satisfy.
    std::string policy = compose_policy(kContentSecurityPolicy, sources);
    auto document = serve_asset(table, "/", policy);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->key, "/index.html");
    EXPECT_NE(document->body.find("src=\"" + scripts[0] + "\""), std::string::npos);
    // The closing semicolon shows that the directive ends after this one hash, with no further
    // source allowed.
    EXPECT_NE(document->body.find("script-src 'self' " + sources[0] + ";"), std::string::npos);
    EXPECT_EQ(document->body.find("<script>"), std::string::npos) << "no inline script";

    // With the page built, the table is its build output, not the placeholder.
    EXPECT_EQ(scripts[0].starts_with("/assets/index-"), bool(VARNEL_REAL_PAGE)) << scripts[0];

    auto script = serve_asset(table, scripts[0], policy);
    ASSERT_TRUE(script);
    // The hash is taken over the decompressed body as served. Hashing the packed bytes, or
    // altering the script while serving it, would make it differ from the policy's source.
    EXPECT_EQ(sha256_hash_source(script->body), sources[0]);
}

}  // namespace
}  // namespace varnel::webhost

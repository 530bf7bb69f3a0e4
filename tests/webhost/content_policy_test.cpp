// The page's content security policy: the hash source, the composition and the
// element that carries it in the served document.
#include <gtest/gtest.h>

#include "webhost/content_policy.h"

namespace varnel::webhost {
namespace {

TEST(ContentPolicy, BuiltInTextIsTheWindowsPolicy) {
    EXPECT_EQ(kContentSecurityPolicy.size(), 156u);
}

TEST(ContentPolicy, HashSourceIsStandardBase64OfSha256) {
    // SHA-256 of "abc" and of nothing, from FIPS 180-2 and its common test vector.
    EXPECT_EQ(sha256_hash_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
    EXPECT_EQ(sha256_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    EXPECT_EQ(sha256_hash_source("x").size(), 53u);
}

TEST(ContentPolicy, ScriptSourcesGoIntoScriptSrcOnly) {
    const std::vector<std::string> one = {"'sha256-AAA='"};
    const std::vector<std::string> two = {"'sha256-AAA='", "'sha256-BBB='"};
    struct Case {
        std::string_view policy;
        const std::vector<std::string>* sources;
        std::string_view composed;
    };
    const std::vector<std::string> none;
    const Case cases[] = {
        {kContentSecurityPolicy, &one,
         "default-src 'self'; script-src 'self' 'sha256-AAA='; style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data: https:; connect-src 'self' https: http:; font-src 'self' data:"},
        {"default-src 'self'; script-src 'self'", &two, "default-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB='"},
        {"default-src 'self'", &one, "default-src 'self'; script-src 'sha256-AAA='"},
        {"  default-src 'self' ;;SCRIPT-SRC 'self';  ", &one, "default-src 'self'; SCRIPT-SRC 'self' 'sha256-AAA='"},
        {kContentSecurityPolicy, &none, kContentSecurityPolicy},
        // Only the directive named script-src, not one that starts like it.
        {"script-src-elem 'self'; script-src 'none'", &one, "script-src-elem 'self'; script-src 'none' 'sha256-AAA='"},
    };
    for (const auto& c : cases) EXPECT_EQ(compose_policy(c.policy, *c.sources), c.composed) << c.policy;
}

TEST(ContentPolicy, ElementIsTheFirstOfTheHead) {
    const std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'self'\">";
    const std::pair<std::string_view, std::string> cases[] = {
        {"<!doctype html><html><head><title>t</title></head></html>",
         "<!doctype html><html><head>" + meta + "<title>t</title></head></html>"},
        {"<HTML><HEAD lang=\"en\">\n<script src=x></script>", "<HTML><HEAD lang=\"en\">" + meta + "\n<script src=x></script>"},
        // <header> is not the head; without a head the element follows the doctype.
        {"<!DOCTYPE html><body><header>h</header></body>", "<!DOCTYPE html>" + meta + "<body><header>h</header></body>"},
        {"<p>bare</p>", meta + "<p>bare</p>"},
    };
    for (const auto& [html, expected] : cases) EXPECT_EQ(with_policy_element(html, "script-src 'self'"), expected);
}

TEST(ContentPolicy, PolicyTextCannotLeaveItsAttribute) {
    EXPECT_EQ(with_policy_element("<head>", "a\"><script>&"),
              "<head><meta http-equiv=\"Content-Security-Policy\" content=\"a&quot;&gt;&lt;script&gt;&amp;\">");
}

}  // namespace
}  // namespace varnel::webhost

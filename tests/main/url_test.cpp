/*
 * Feeds parse_absolute_url two tables of text: one of URLs it takes, with the normalised href and
 * path it must give, and one of text it must refuse. The custom scheme and http or https appear in
 * both, because the parser treats their hosts, ports and empty paths differently.
 */
#include "shell/url.h"

#include <gtest/gtest.h>

using varnel::shell::parse_absolute_url;

TEST(Url, PathsAndNormalisedForms) {
    struct Case {
        const char* input;
        const char* href;
        const char* path;
    };
    // For https the host is lower-cased, port 443 dropped and an empty path made "/", while varnel
    // keeps "App" and its empty path. Dot segments resolve in order: /a/./b/../settings drops ".",
    // then ".." removes b, leaving /a/settings. A tab inside is removed, but a space becomes %20.
    // In IPv6 the longest run of zero groups is compressed, the first one on a tie, and a single
    // zero group stays: 1:0:0:2:0:0:0:3 gives 1:0:0:2::3.
    const Case cases[] = {
        {"varnel://settings", "varnel://settings", ""},
        {"varnel:///settings", "varnel:///settings", "/settings"},
        {"varnel://app/settings", "varnel://app/settings", "/settings"},
        {"varnel://app/user-settings", "varnel://app/user-settings", "/user-settings"},
        {"varnel://app/settings/", "varnel://app/settings/", "/settings/"},
        {"varnel://app/Settings", "varnel://app/Settings", "/Settings"},
        {"varnel:settings", "varnel:settings", "settings"},
        {"varnel://app/settings?tab=ai", "varnel://app/settings?tab=ai", "/settings"},
        {"varnel://app/x#settings", "varnel://app/x#settings", "/x"},
        // Scheme case, white space, dot segments and escapes follow the URL rules.
        {"  VARNEL://App/a/./b/../settings \n", "varnel://App/a/settings", "/a/settings"},
        {"varnel://app/a/..", "varnel://app/", "/"},
        {"varnel://app/%73ettings", "varnel://app/%73ettings", "/%73ettings"},
        {"varnel://app/s e\ttings", "varnel://app/s%20etings", "/s%20etings"},
        {"varnel://app/\xC3\xA9", "varnel://app/%C3%A9", "/%C3%A9"},
        {"varnel:/settings", "varnel:/settings", "/settings"},
        {"varnel://user:pw@app:0080/settings", "varnel://user:pw@app:80/settings", "/settings"},
        {"HTTPS://Example.COM:443", "https://example.com/", "/"},
        // IPv6 hosts in the standard's compressed, lower-case form.
        {"varnel://[0:0::1]/settings", "varnel://[::1]/settings", "/settings"},
        {"varnel://[::]/x", "varnel://[::]/x", "/x"},
        {"varnel://[1:0:0:2:0:0:0:3]:9/x", "varnel://[1:0:0:2::3]:9/x", "/x"},
        {"varnel://[1:0:0:2:2:0:0:3]/x", "varnel://[1::2:2:0:0:3]/x", "/x"},
        {"varnel://[1:2:3:4:5:6:7:0]/x", "varnel://[1:2:3:4:5:6:7:0]/x", "/x"},
        {"varnel://[ABCD:0000:0::0001]/x", "varnel://[abcd::1]/x", "/x"},
        {"varnel://[::ffff:192.168.0.1]/x", "varnel://[::ffff:c0a8:1]/x", "/x"},
        {"http://[1::]:80/x", "http://[1::]/x", "/x"},
        // Empty credentials are left out; a lone one stays.
        {"varnel://@h/settings", "varnel://h/settings", "/settings"},
        {"varnel://:@h/settings", "varnel://h/settings", "/settings"},
        {"varnel://u:@h/x", "varnel://u@h/x", "/x"},
        {"varnel://:p@h/x", "varnel://:p@h/x", "/x"},
        // Spaces that end an opaque path before a query or fragment go.
        {"varnel:settings ?tab=ai", "varnel:settings?tab=ai", "settings"},
        {"varnel:a b  #f", "varnel:a b#f", "a b"},
        {"varnel:a b", "varnel:a b", "a b"},
    };
    for (const auto& c : cases) {
        auto url = parse_absolute_url(c.input);
        // A refusal ends the test here, since the result is dereferenced next; wrong values below
        // let the remaining cases run.
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->href, c.href) << c.input;
        EXPECT_EQ(url->path, c.path) << c.input;
    }
}

TEST(Url, RefusesWhatIsNotAnAbsoluteUrl) {
    // The first rows lack a valid scheme or host, or have a port that is no number or above 65535.
    // The bracketed ones break the IPv6 rules: two "::", a group of five digits, seven or nine
    // groups without "::", or a dotted tail that has not exactly four parts of at most 255 without
    // leading zeros. Seven groups plus a dotted tail fail because the tail counts as two, making
    // nine.
    for (const char* input : {"", "settings", "/settings", "1varnel:x", "var nel:x", "varnel//settings",
                              "varnel://a b/settings", "varnel://app:port/x", "varnel://app:70000/x",
                              "varnel://user@/x", "varnel://@/x", "https:example.com", "https:///x",
                              "http://exa%6dple.com/",
                              // Brackets hold an IPv6 address or nothing is taken.
                              "varnel://[a]/settings", "varnel://[]/x", "varnel://[::1/x", "varnel://[:1]/x",
                              "varnel://[1::2::3]/x", "varnel://[1:2:3:4:5:6:7:8:9]/x", "varnel://[1:2:3:4:5:6:7]/x",
                              "varnel://[12345::]/x", "varnel://[1:]/x", "varnel://[::1.2.3]/x",
                              "varnel://[::1.2.3.4.5]/x", "varnel://[::1.2.3.256]/x", "varnel://[::1.02.3.4]/x",
                              "varnel://[1:2:3:4:5:6:7:1.2.3.4]/x", "varnel://[::1]x/settings"}) {
        EXPECT_FALSE(parse_absolute_url(input)) << input;
    }
}

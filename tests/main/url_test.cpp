#include "main/url.h"

#include <gtest/gtest.h>

using varnel::main::parse_absolute_url;

TEST(Url, PathsAndNormalisedForms) {
    struct Case {
        const char* input;
        const char* href;
        const char* path;
    };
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
    };
    for (const auto& c : cases) {
        auto url = parse_absolute_url(c.input);
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->href, c.href) << c.input;
        EXPECT_EQ(url->path, c.path) << c.input;
    }
}

TEST(Url, RefusesWhatIsNotAnAbsoluteUrl) {
    for (const char* input : {"", "settings", "/settings", "1varnel:x", "var nel:x", "varnel//settings",
                              "varnel://a b/settings", "varnel://app:port/x", "varnel://app:70000/x",
                              "varnel://user@/x", "https:example.com", "https:///x", "http://exa%6dple.com/"}) {
        EXPECT_FALSE(parse_absolute_url(input)) << input;
    }
}

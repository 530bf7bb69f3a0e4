#include "base/regex.h"

#include <gtest/gtest.h>

using varnel::base::Regex;

TEST(Regex, UnicodeClassesAndReplacement) {
    struct Case {
        std::string pattern, subject, replacement, expected;
    };
    const Case cases[] = {
        {R"(\bclass=)", "<a class=x> \xC3\xA9" "class=y data-class=z", "className=",
         "<a className=x> \xC3\xA9" "class=y data-className=z"},
        {R"(\d+)", "a1\xD9\xA3" "b", "#", "a#b"},  // Arabic-Indic digit is \d under UCP
        {R"((\w+)@(\w+))", "me@host you@there", "$2 at ${1}", "host at me there at you"},
        {R"(x(y)?)", "x xy", "[$1]", "[] [y]"},  // unset group is empty
        {R"(a)", "banana", "$$", "b$n$n$"},
        {R"(a*)", "baaa", "-", "-b--"},
        {R"(\s+)", "a\xC2\xA0\xE2\x80\x83" "b", " ", "a b"},
    };
    for (const auto& c : cases) {
        auto re = Regex::compile(c.pattern);
        ASSERT_TRUE(re) << c.pattern;
        auto out = re->replace_all(c.subject, c.replacement);
        ASSERT_TRUE(out) << out.error();
        EXPECT_EQ(*out, c.expected) << c.pattern;
    }
}

TEST(Regex, FindAllReportsGroupsAndOffsets) {
    auto re = Regex::compile(R"((\d{3})-(\d{2})?)");
    ASSERT_TRUE(re);
    auto all = re->find_all("123-45 and 678-");
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ((*all)[0].whole.start, 0u);
    EXPECT_EQ((*all)[0].whole.end, 6u);
    ASSERT_TRUE((*all)[0].groups[1]);
    EXPECT_FALSE((*all)[1].groups[1]);
    EXPECT_EQ(re->group_count(), 2u);
}

TEST(Regex, ErrorsAreReportedNotSwallowed) {
    EXPECT_FALSE(Regex::compile("(unclosed"));
    auto re = Regex::compile("a");
    ASSERT_TRUE(re);
    EXPECT_FALSE(re->is_match("\xFF"));  // invalid UTF-8 subject is an error, not "no match"
    // Catastrophic backtracking hits the match limit instead of hanging.
    auto bad = Regex::compile("(a+)+$");
    ASSERT_TRUE(bad);
    auto result = bad->is_match(std::string(40, 'a') + "b");
    EXPECT_FALSE(result.has_value());
}

TEST(Regex, OptionsAndCaseless) {
    auto re = Regex::compile("^abc$", {.caseless = true, .multiline = true});
    ASSERT_TRUE(re);
    EXPECT_TRUE(re->is_match("x\nABC\ny").value());
}

// ASCII classes match as the Unicode ones on ASCII subjects, and only there.
TEST(Regex, AsciiClassesAndReplacingInto) {
    struct Case {
        std::string subject;
        std::string unicode, ascii;  // what replace_into appends, "-" for no match
    };
    const Case cases[] = {
        {"", "-", "-"},
        {"no digits here", "-", "-"},
        {"a 12 b\t34_5 x9", "a # b\t34_5 x9", "a # b\t34_5 x9"},
        // é is a word character and ٣ a digit by Unicode, neither by ASCII.
        {"\xC3\xA9" "12 \xD9\xA3 7", "\xC3\xA9" "12 # #", "\xC3\xA9" "# \xD9\xA3 #"},
        {"1\xC2\xA0" "2", "#\xC2\xA0#", "#\xC2\xA0#"},
    };
    auto unicode = Regex::compile(R"(\b\d+\b)");
    auto ascii = Regex::compile(R"(\b\d+\b)", {.ascii_classes = true});
    ASSERT_TRUE(unicode && ascii);
    for (const auto& c : cases) {
        for (auto [re, expected] : {std::pair{&*unicode, c.unicode}, std::pair{&*ascii, c.ascii}}) {
            std::string out = "kept|";
            auto matched = re->replace_into(c.subject, "#", out);
            ASSERT_TRUE(matched) << matched.error();
            EXPECT_EQ(*matched, expected != "-") << c.subject;
            EXPECT_EQ(out, "kept|" + (expected == "-" ? std::string() : expected)) << c.subject;
        }
    }
}

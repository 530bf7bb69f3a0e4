/*
 * Covers the log filter first as a plain value and then installed in the running logger.
 * Filter::parse turns a specification into directives, an optional message pattern and a list of
 * errors, and the tests query the result by target and level. The last test goes through init and
 * the logging calls, and collects what gets past the filter with a capture callback. Filter and
 * capture are state of the whole process, so that test puts both back before it checks its
 * results.
 */
#include "support/logging.h"

#include <gtest/gtest.h>

#include <mutex>

namespace vlog = varnel::log;
using vlog::Level;

TEST(LogFilter, GrammarOfDirectives) {
    struct Probe {
        std::string target;
        Level level;
        bool passes;
    };
    // errors counts the directives that parse refused. A refusal does not discard the rest:
    // "varnel=loud,info" gives one error, and info still applies to varnel.
    struct Case {
        std::string spec;
        std::vector<Probe> probes;
        std::size_t errors;
    };
    // A target matches itself and what lies below it after "::", not mere text prefixes. With
    // "info,varnel::config=debug", varnel::config::sub passes at Debug, while varnel::configx
    // falls back to info and fails.
    const std::vector<Case> cases = {
        {"info", {{"varnel", Level::Info, true}, {"varnel", Level::Debug, false}, {"x", Level::Warn, true}}, 0},
        {"warn", {{"varnel", Level::Info, false}, {"varnel", Level::Error, true}}, 0},
        {"info,varnel::config=debug",
         {{"varnel::config", Level::Debug, true}, {"varnel::configx", Level::Debug, false},
          {"varnel::config::sub", Level::Debug, true}, {"varnel", Level::Debug, false}},
         0},
        // The longest matching target wins, in either order.
        {"varnel::config=error,varnel=debug",
         {{"varnel::config", Level::Warn, false}, {"varnel::ai", Level::Debug, true}, {"other", Level::Error, false}},
         0},
        // A bare word that is not a level names a target at every level.
        {"varnel::hotkeys", {{"varnel::hotkeys", Level::Trace, true}, {"varnel", Level::Error, false}}, 0},
        {"DEBUG", {{"a", Level::Debug, true}, {"a", Level::Trace, false}}, 0},
        {"varnel=loud,info", {{"varnel", Level::Info, true}, {"varnel", Level::Debug, false}}, 1},
        {"=debug,info", {{"varnel", Level::Info, true}}, 1},
        {"off", {{"varnel", Level::Error, false}}, 0},
        {"", {{"varnel", Level::Error, false}}, 0},
        {" info , varnel = debug ", {{"varnel", Level::Debug, true}}, 0},
    };
    for (const auto& c : cases) {
        auto filter = vlog::Filter::parse(c.spec);
        EXPECT_EQ(filter.errors.size(), c.errors) << c.spec;
        for (const auto& p : c.probes) {
            EXPECT_EQ(filter.enabled(p.target, p.level), p.passes)
                << c.spec << " / " << p.target << " / " << vlog::level_name(p.level);
        }
    }
}

TEST(LogFilter, MessagePatternAfterSlash) {
    // What follows the slash is a pattern searched for within the message: it matches though the
    // message goes on after " to". A second slash, as in "info/a/b", counts as one error.
    auto filter = vlog::Filter::parse("info/Saved .* to");
    EXPECT_TRUE(filter.has_pattern);
    EXPECT_TRUE(filter.enabled("varnel", Level::Info));
    EXPECT_TRUE(filter.matches_message("Saved config to \"/x\""));
    EXPECT_FALSE(filter.matches_message("Loaded 37 transforms"));
    EXPECT_EQ(vlog::Filter::parse("info/a/b").errors.size(), 1u);
}

TEST(LogFilter, ColourStyleValues) {
    // A null pointer gives Auto, the same as a word that is not known.
    EXPECT_EQ(vlog::parse_color_mode(nullptr), vlog::ColorMode::Auto);
    EXPECT_EQ(vlog::parse_color_mode("always"), vlog::ColorMode::Always);
    EXPECT_EQ(vlog::parse_color_mode("never"), vlog::ColorMode::Never);
    EXPECT_EQ(vlog::parse_color_mode("sometimes"), vlog::ColorMode::Auto);
}

TEST(Logging, RecordsPassThroughTheInstalledFilter) {
    std::mutex m;
    std::vector<vlog::Record> seen;
    // The callback holds references to m and seen, both local to this test, so it has to be
    // removed before they go out of scope.
    vlog::set_capture([&](const vlog::Record& r) {
        std::lock_guard g(m);
        seen.push_back(r);
    });
    vlog::init("varnel=debug,varnel::noisy=warn", vlog::ColorMode::Never);
    vlog::info("varnel", "Starting Varnel v{}", "0.1.0");
    vlog::debug("varnel::config", "Saved config to {}", "\"x\"");
    // The longer target varnel::noisy sets warn, which beats varnel=debug. The next call is
    // dropped for another reason: no directive matches "elsewhere" and the specification has no
    // bare level to fall back on.
    vlog::info("varnel::noisy", "dropped");
    vlog::info("elsewhere", "dropped too");
    EXPECT_FALSE(vlog::enabled("varnel::noisy", Level::Info));
    vlog::set_capture(nullptr);
    // A second init replaces the first filter, so tests that run later in this process do not
    // inherit the directives above.
    vlog::init("info", vlog::ColorMode::Never);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].target, "varnel");
    EXPECT_EQ(seen[0].message, "Starting Varnel v0.1.0");
    EXPECT_EQ(seen[1].level, Level::Debug);
}

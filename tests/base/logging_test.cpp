#include "base/logging.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <sstream>

namespace vlog = varnel::log;
using vlog::Level;

TEST(LogFilter, GrammarOfDirectives) {
    struct Probe {
        std::string target;
        Level level;
        bool passes;
    };
    struct Case {
        std::string spec;
        std::vector<Probe> probes;
        std::size_t errors;
    };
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
    auto filter = vlog::Filter::parse("info/Saved .* to");
    EXPECT_TRUE(filter.has_pattern);
    EXPECT_TRUE(filter.enabled("varnel", Level::Info));
    EXPECT_TRUE(filter.matches_message("Saved config to \"/x\""));
    EXPECT_FALSE(filter.matches_message("Loaded 37 transforms"));
    EXPECT_EQ(vlog::Filter::parse("info/a/b").errors.size(), 1u);
}

TEST(LogFilter, ColourStyleValues) {
    EXPECT_EQ(vlog::parse_color_mode(nullptr), vlog::ColorMode::Auto);
    EXPECT_EQ(vlog::parse_color_mode("always"), vlog::ColorMode::Always);
    EXPECT_EQ(vlog::parse_color_mode("never"), vlog::ColorMode::Never);
    EXPECT_EQ(vlog::parse_color_mode("sometimes"), vlog::ColorMode::Auto);
}

TEST(Logging, RecordsPassThroughTheInstalledFilter) {
    std::mutex m;
    std::vector<vlog::Record> seen;
    vlog::set_capture([&](const vlog::Record& r) {
        std::lock_guard g(m);
        seen.push_back(r);
    });
    vlog::init("varnel=debug,varnel::noisy=warn", vlog::ColorMode::Never);
    vlog::info("varnel", "Starting Varnel v{}", "0.1.0");
    vlog::debug("varnel::config", "Saved config to {}", "\"x\"");
    vlog::info("varnel::noisy", "dropped");
    vlog::info("elsewhere", "dropped too");
    EXPECT_FALSE(vlog::enabled("varnel::noisy", Level::Info));
    vlog::set_capture(nullptr);
    vlog::init("info", vlog::ColorMode::Never);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].target, "varnel");
    EXPECT_EQ(seen[0].message, "Starting Varnel v0.1.0");
    EXPECT_EQ(seen[1].level, Level::Debug);
}

// The record layout on standard error: the level tag is the level's whole name,
// padded to one width, never a cut-off "warning".
TEST(Logging, LevelTagsInTheRecordLayout) {
    std::FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    std::fflush(stderr);
    int saved = ::dup(2);
    ::dup2(::fileno(capture), 2);
    vlog::init("trace", vlog::ColorMode::Never);
    vlog::error("varnel", "e");
    vlog::warn("varnel::config", "w");
    vlog::info("varnel", "i");
    vlog::debug("varnel", "d");
    vlog::log("varnel", Level::Trace, "t");
    vlog::init("info", vlog::ColorMode::Never);  // the new sink; the old one is flushed as it goes
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);

    std::rewind(capture);
    std::string text;
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, capture)) text.append(buffer, n);
    std::fclose(capture);
    std::vector<std::string> tails;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        ASSERT_TRUE(line.starts_with("[") && line.find("Z ") != std::string::npos) << line;
        tails.push_back(line.substr(line.find("Z ") + 2));
    }
    EXPECT_EQ(tails, (std::vector<std::string>{"error varnel] e", "warn  varnel::config] w", "info  varnel] i",
                                               "debug varnel] d", "trace varnel] t"}));
}

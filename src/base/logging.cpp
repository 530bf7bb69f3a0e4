/*
 * Decides which log records pass and writes them to standard error through an spdlog sink. init()
 * parses the filter, compiles the message pattern and builds the sink, then installs all three in
 * one shared State. write() checks level and target first, then the pattern, and hands the record
 * to the capture hook and the sink. Reading the state takes the mutex shared; init() and
 * set_capture() take it exclusively.
 */
#include "base/logging.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "base/lines.h"
#include "base/regex.h"
#include "base/unicode.h"

namespace varnel::log {
namespace {

// `pattern` is the compiled form of the filter's pattern, kept so that write() need not compile it
// for each record; empty means that messages are not tested. `sink` is null until init() has run.
struct State {
    std::shared_mutex mutex;
    Filter filter = Filter::parse("info");
    std::optional<base::Regex> pattern;
    std::shared_ptr<spdlog::sinks::sink> sink;
    std::function<void(const Record&)> capture;
};

State& state() {
    static State* s = new State();  // outlives every thread that may still log at exit
    return *s;
}

spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
        case Level::Error: return spdlog::level::err;
        case Level::Warn: return spdlog::level::warn;
        case Level::Info: return spdlog::level::info;
        case Level::Debug: return spdlog::level::debug;
        case Level::Trace: return spdlog::level::trace;
        case Level::Off: break;
    }
    return spdlog::level::off;
}

// The level as the record layout shows it, padded to one width: spdlog's own
// names ("warning") cut to five letters would read "warni".
class LevelTag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        std::string_view tag = "?    ";
        switch (msg.level) {
            case spdlog::level::trace: tag = "trace"; break;
            case spdlog::level::debug: tag = "debug"; break;
            case spdlog::level::info: tag = "info "; break;
            case spdlog::level::warn: tag = "warn "; break;
            case spdlog::level::err: tag = "error"; break;
            default: break;
        }
        dest.append(tag.data(), tag.data() + tag.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelTag>(); }
};

// The rest after the prefix must be empty or start with "::", so "varnel" covers "varnel::config"
// but not "varnelx".
bool covers(std::string_view directive_target, std::string_view target) {
    if (directive_target.empty()) return true;
    if (!target.starts_with(directive_target)) return false;
    return target.size() == directive_target.size() || target.substr(directive_target.size()).starts_with("::");
}

}  // namespace

// Ignores case and accepts just these six words. "warning" is not one of them, so as a bare filter
// item it becomes a target name.
std::optional<Level> parse_level(std::string_view text) {
    std::string lower = base::unicode::to_lower(text);
    if (lower == "off") return Level::Off;
    if (lower == "error") return Level::Error;
    if (lower == "warn") return Level::Warn;
    if (lower == "info") return Level::Info;
    if (lower == "debug") return Level::Debug;
    if (lower == "trace") return Level::Trace;
    return std::nullopt;
}

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Off: return "OFF";
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN";
        case Level::Info: return "INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
    }
    return "?";
}

// Splits off the pattern at "/", then reads the directives. "info,varnel::config=debug/timeout"
// gives level Info for every target, Debug for "varnel::config", and the pattern "timeout".
Filter Filter::parse(std::string_view spec) {
    Filter filter;
    std::string_view list = spec;
    if (auto slash = spec.find('/'); slash != std::string_view::npos) {
        list = spec.substr(0, slash);
        filter.pattern = std::string(spec.substr(slash + 1));
        filter.has_pattern = true;
        // A second "/" rejects the whole spec, directives included. The filter is then left
        // without directives and passes nothing.
        if (spec.find('/', slash + 1) != std::string_view::npos) {
            filter.errors.push_back("invalid logging spec '" + std::string(spec) + "' (too many '/'s)");
            filter.has_pattern = false;
            filter.pattern.clear();
            list = {};
        }
    }
    for (std::string_view raw : base::lines::split(list, ",")) {
        std::string_view item = base::lines::trim(raw);
        // Empty items, as in "info,,", are skipped without an error.
        if (item.empty()) continue;
        auto eq = item.find('=');
        if (eq == std::string_view::npos) {
            if (auto level = parse_level(item)) {
                filter.directives.push_back({"", *level});
            } else {
                filter.directives.push_back({std::string(item), Level::Trace});
            }
            continue;
        }
        std::string_view target = base::lines::trim(item.substr(0, eq));
        std::string_view level_text = base::lines::trim(item.substr(eq + 1));
        auto level = parse_level(level_text);
        // Rejects items such as "varnel=loud" or "=debug"; the remaining items still count.
        if (!level || target.empty() || level_text.find('=') != std::string_view::npos) {
            filter.errors.push_back("invalid logging spec '" + std::string(item) + "', ignoring it");
            continue;
        }
        filter.directives.push_back({std::string(target), *level});
    }
    return filter;
}

bool Filter::enabled(std::string_view target, Level level) const {
    // Off is 0 and would pass the level comparison below against every directive.
    if (level == Level::Off) return false;
    const Directive* best = nullptr;
    for (const Directive& d : directives) {
        if (!covers(d.target, target)) continue;
        // Length decides before order: with "varnel=warn,info", "varnel::config" gets Warn. At
        // equal length the later directive wins, so "varnel=info,varnel=debug" gives Debug.
        if (!best || d.target.size() >= best->target.size()) best = &d;
    }
    // Without any directive that covers the target, nothing passes.
    if (!best) return false;
    // Larger numbers are more detailed: Warn (2) passes a directive at Info (3), Debug (4) does
    // not. A directive at Off (0) lets nothing through.
    return level <= best->level;
}

bool Filter::matches_message(std::string_view message) const {
    if (!has_pattern) return true;
    auto re = base::Regex::compile(pattern);
    // A pattern that does not compile lets every message pass, in line with init(), which drops
    // such a pattern. A match that fails with an error counts as no match.
    if (!re) return true;
    auto found = re->is_match(message);
    return found.value_or(false);
}

ColorMode parse_color_mode(const char* value) {
    // Null is what getenv gives for an unset variable. The words are compared exactly, so "Always"
    // also means Auto.
    if (!value) return ColorMode::Auto;
    std::string_view v(value);
    if (v == "always") return ColorMode::Always;
    if (v == "never") return ColorMode::Never;
    return ColorMode::Auto;
}

void init(std::string_view filter_spec, ColorMode color) {
    Filter filter = Filter::parse(filter_spec);
    // Goes straight to standard error, because the new filter and sink are not installed yet.
    for (const auto& err : filter.errors) std::fprintf(stderr, "warning: %s\n", err.c_str());
    std::optional<base::Regex> pattern;
    if (filter.has_pattern) {
        auto compiled = base::Regex::compile(filter.pattern);
        if (compiled) {
            pattern = std::move(*compiled);
        } else {
            std::fprintf(stderr, "warning: invalid log message pattern '%s': %s\n", filter.pattern.c_str(),
                         compiled.error().c_str());
            filter.has_pattern = false;
        }
    }
    auto mode = color == ColorMode::Always  ? spdlog::color_mode::always
                : color == ColorMode::Never ? spdlog::color_mode::never
                                            : spdlog::color_mode::automatic;
    auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(mode);
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
    // The flag has to be added before set_pattern, which compiles the pattern with the flags known
    // by then. "%^" and "%$" bound the coloured part, "%n" is the record's target, and the literal
    // "Z" is right because the formatter uses UTC.
    formatter->add_flag<LevelTag>('*').set_pattern("[%Y-%m-%dT%H:%M:%SZ %^%*%$ %n] %v");
    sink->set_formatter(std::move(formatter));
    // The sink lets every level through, which leaves the choice to the filter.
    sink->set_level(spdlog::level::trace);

    State& s = state();
    // Taken only after everything is built, so that other threads wait just for the three moves
    // and see the old set or the new one, not a mixture.
    std::unique_lock guard(s.mutex);
    s.filter = std::move(filter);
    s.pattern = std::move(pattern);
    s.sink = std::move(sink);
}

void init_from_env() {
    const char* spec = std::getenv("VARNEL_LOG");
    // A variable that is set but empty differs from an unset one: it yields no directives, so
    // nothing is logged.
    init(spec ? spec : "info", parse_color_mode(std::getenv("VARNEL_LOG_STYLE")));
}

// Looks at level and target only. A record that passes here can still be dropped by the message
// pattern in write().
bool enabled(std::string_view target, Level level) {
    State& s = state();
    std::shared_lock guard(s.mutex);
    return s.filter.enabled(target, level);
}

void write(std::string_view target, Level level, std::string_view message) {
    State& s = state();
    // Held through the hook and the sink, so a hook must not call init() or set_capture(), which
    // need the mutex exclusively. Several threads can be in here at once, so a hook may run
    // concurrently; the sink is the "_mt" kind with its own lock.
    std::shared_lock guard(s.mutex);
    // Checked here too, since a caller may come without asking enabled() first, and the filter may
    // have changed since it asked.
    if (!s.filter.enabled(target, level)) return;
    if (s.pattern) {
        auto found = s.pattern->is_match(message);
        if (!found.value_or(false)) return;
    }
    if (s.capture) s.capture(Record{std::string(target), level, std::string(message)});
    if (s.sink) {
        // The message object only refers to the bytes of `target` and `message`, which last until
        // log() returns.
        spdlog::details::log_msg msg(spdlog::string_view_t(target.data(), target.size()), to_spdlog(level),
                                     spdlog::string_view_t(message.data(), message.size()));
        s.sink->log(msg);
    }
}

void set_capture(std::function<void(const Record&)> hook) {
    State& s = state();
    std::unique_lock guard(s.mutex);
    // An empty function removes the hook.
    s.capture = std::move(hook);
}

}  // namespace varnel::log

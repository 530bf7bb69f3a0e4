#pragma once
// The logging facade. Records carry a target ("varnel", "varnel::config", ...) and a
// level. The filter comes from VARNEL_LOG: comma-separated directives, each a bare
// level or target=level (a bare word that is not a level names a target at every
// level), optionally followed by "/" and a pattern the message must match. A target
// directive covers the target and its sub-targets ("varnel" covers
// "varnel::config"); the longest one wins. Unset means "info". Colour comes from
// VARNEL_LOG_STYLE: auto, always or never. Output goes to standard error.
#include <fmt/format.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::log {

enum class Level { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

std::optional<Level> parse_level(std::string_view text);
std::string_view level_name(Level level);

struct Directive {
    std::string target;  // empty: every target
    Level level;
};

// A parsed filter. Directives it cannot read are listed in `errors` and skipped.
struct Filter {
    std::vector<Directive> directives;
    std::string pattern;  // empty: no message pattern
    bool has_pattern = false;
    std::vector<std::string> errors;

    static Filter parse(std::string_view spec);
    bool enabled(std::string_view target, Level level) const;
    bool matches_message(std::string_view message) const;
};

enum class ColorMode { Auto, Always, Never };
ColorMode parse_color_mode(const char* value);

// Installs the process-wide facade from the environment. Unreadable directives are
// reported on standard error. Safe to call more than once; the last call wins.
void init_from_env();
// Installs a given filter and colour mode (tests and tools).
void init(std::string_view filter_spec, ColorMode color);

bool enabled(std::string_view target, Level level);
void write(std::string_view target, Level level, std::string_view message);

// Tests observe records through a capture hook; it sees every record that passes the filter.
struct Record {
    std::string target;
    Level level;
    std::string message;
};
void set_capture(std::function<void(const Record&)> hook);

template <typename... Args>
void log(std::string_view target, Level level, fmt::format_string<Args...> format, Args&&... args) {
    if (!enabled(target, level)) return;
    write(target, level, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(target, Level::Error, format, std::forward<Args>(args)...);
}
template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(target, Level::Warn, format, std::forward<Args>(args)...);
}
template <typename... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(target, Level::Info, format, std::forward<Args>(args)...);
}
template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(target, Level::Debug, format, std::forward<Args>(args)...);
}

}  // namespace varnel::log

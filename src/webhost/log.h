#pragma once
// The web host's log: records go to the program's own log through the host that the
// module's entry receives. Named apart from the core's log facade, which the module
// does not link; in tests, with no host, records are dropped.
#include <fmt/format.h>

#include <string_view>
#include <utility>

#include "base/loadable_module.h"
#include "base/logging.h"

namespace varnel::webhost::log {

using varnel::log::Level;

void set_host(const base::modules::Host* host);
bool enabled(std::string_view target, Level level);
void write(std::string_view target, Level level, std::string_view message);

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

}  // namespace varnel::webhost::log

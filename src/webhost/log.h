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

// Calls are qualified: the level's type would also find the core's facade.
using varnel::log::Level;

void set_host(const base::modules::Host* host);
bool enabled(std::string_view target, Level level);
void write(std::string_view target, Level level, std::string_view message);

template <typename... Args>
void log(std::string_view target, Level level, fmt::format_string<Args...> format, Args&&... args) {
    if (!webhost::log::enabled(target, level)) return;
    webhost::log::write(target, level, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    webhost::log::log(target, Level::Error, format, std::forward<Args>(args)...);
}
template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    webhost::log::log(target, Level::Warn, format, std::forward<Args>(args)...);
}
template <typename... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    webhost::log::log(target, Level::Info, format, std::forward<Args>(args)...);
}
template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    webhost::log::log(target, Level::Debug, format, std::forward<Args>(args)...);
}

}  // namespace varnel::webhost::log

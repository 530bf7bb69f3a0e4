#pragma once
// The module's log: records go to the program's own log through the host that the
// entry receives (media/entry.cpp). Named apart from the core's log facade, which
// the module does not link.
#include <fmt/format.h>

#include <string_view>

#include "base/logging.h"

namespace varnel::media::log {

using varnel::log::Level;

bool enabled(std::string_view target, Level level);
void write(std::string_view target, Level level, std::string_view message);

template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    if (!log::enabled(target, Level::Debug)) return;
    log::write(target, Level::Debug, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace varnel::media::log

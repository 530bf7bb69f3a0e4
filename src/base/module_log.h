#pragma once
// The log of a loaded module (varnel-media.so, varnel-webhost.so). A module does not
// link the core's log, so its records go to the program's own log through the host
// its entry receives; with no host, as in tests, they are dropped. Each module keeps
// one, named in its own namespace.
#include <fmt/format.h>

#include <atomic>
#include <string_view>
#include <utility>

#include "base/loadable_module.h"

namespace varnel::base::modules {

class ModuleLog {
public:
    using Level = varnel::log::Level;

    void set_host(const Host* host) { host_.store(host, std::memory_order_release); }

    bool enabled(std::string_view target, Level level) const {
        const auto* h = host_.load(std::memory_order_acquire);
        return h && h->log_enabled(target, level);
    }
    void write(std::string_view target, Level level, std::string_view message) const {
        if (const auto* h = host_.load(std::memory_order_acquire)) h->log_write(target, level, message);
    }

    template <typename... Args>
    void log(std::string_view target, Level level, fmt::format_string<Args...> format, Args&&... args) const {
        if (enabled(target, level)) write(target, level, fmt::format(format, std::forward<Args>(args)...));
    }
    template <typename... Args>
    void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) const {
        log(target, Level::Error, format, std::forward<Args>(args)...);
    }
    template <typename... Args>
    void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) const {
        log(target, Level::Warn, format, std::forward<Args>(args)...);
    }
    template <typename... Args>
    void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) const {
        log(target, Level::Info, format, std::forward<Args>(args)...);
    }
    template <typename... Args>
    void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) const {
        log(target, Level::Debug, format, std::forward<Args>(args)...);
    }

private:
    std::atomic<const Host*> host_{nullptr};
};

}  // namespace varnel::base::modules

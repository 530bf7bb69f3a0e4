/*
 * Forwards log queries and messages to the host given to set_host; until then enabled answers
 * false and write drops the message.
 */
#include "webhost/log.h"

#include <atomic>

namespace varnel::webhost::log {
namespace {

// Not owned: the host must outlive every log call made through it.
std::atomic<const base::modules::Host*> current_host{nullptr};

}  // namespace

void set_host(const base::modules::Host* host) { current_host.store(host, std::memory_order_release); }

bool enabled(std::string_view target, Level level) {
    const auto* h = current_host.load(std::memory_order_acquire);
    return h && h->log_enabled(target, level);
}

void write(std::string_view target, Level level, std::string_view message) {
    if (const auto* h = current_host.load(std::memory_order_acquire)) h->log_write(target, level, message);
}

}  // namespace varnel::webhost::log

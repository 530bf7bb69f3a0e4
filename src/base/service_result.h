#pragma once
// What a desktop service answers: a value, or the service's own error text. The
// callers (the hotkey pipeline, the commands) put their fixed prefixes in front.
#include <expected>
#include <string>

namespace varnel::base {

template <typename T>
using ServiceResult = std::expected<T, std::string>;

inline std::unexpected<std::string> service_error(std::string message) {
    return std::unexpected(std::move(message));
}

}  // namespace varnel::base

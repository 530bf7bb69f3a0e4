#pragma once
// What a platform service answers: a value, or the service's own error text. The
// callers (the hotkey road, the commands) put their fixed prefixes in front of it.
#include <expected>
#include <string>

namespace varnel::platform {

template <typename T>
using ServiceResult = std::expected<T, std::string>;

inline std::unexpected<std::string> service_error(std::string message) {
    return std::unexpected(std::move(message));
}

}  // namespace varnel::platform

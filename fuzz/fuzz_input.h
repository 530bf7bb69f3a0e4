#pragma once
// What every fuzz target shares: the input as text, and a quiet log.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/logging.h"

namespace varnel::fuzz {

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Codec warnings and start-up records would flood the fuzzer's output.
inline void quiet_log() { log::init("off", log::ColorMode::Never); }

}  // namespace varnel::fuzz

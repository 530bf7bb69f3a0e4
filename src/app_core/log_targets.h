#pragma once
// Log targets of the application state's own lines.
#include <string_view>

namespace varnel::app_core {

inline constexpr std::string_view kCoreTarget = "varnel::app_core";
// The AI key operations are the bodies of the AI provider commands and write their lines.
inline constexpr std::string_view kCommandsTarget = "varnel::commands";

}  // namespace varnel::app_core

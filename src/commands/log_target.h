/*
 * Gives the varnel::commands namespace one log target name for its includers.
 */
#pragma once
#include <string_view>

namespace varnel::commands {

inline constexpr std::string_view kLogTarget = "varnel::commands";

}  // namespace varnel::commands

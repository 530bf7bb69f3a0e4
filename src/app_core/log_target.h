/*
 * Names the log target that operations.cpp writes its lines under.
 */
#pragma once
#include <string_view>

namespace varnel::app_core {

inline constexpr std::string_view kLogTarget = "varnel::app_core";

}  // namespace varnel::app_core

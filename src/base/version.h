#pragma once
// The program's version, as the build names it (the project version in CMake).
#include <string_view>

namespace varnel {

inline constexpr std::string_view kVersion = VARNEL_VERSION;

}  // namespace varnel

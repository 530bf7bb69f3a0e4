#pragma once
// Qt's own messages (its libraries' warnings, the web engine's start-up report)
// go through the program's log instead of straight to standard error, at debug
// under the target "varnel::qt", so that the default log shows only the
// program's records. Critical and fatal messages are errors.
#include <string_view>

namespace varnel::main {

inline constexpr std::string_view kQtLogTarget = "varnel::qt";

// Installs the handler for the whole process; call before the Qt application exists.
void route_qt_messages_to_log();

}  // namespace varnel::main

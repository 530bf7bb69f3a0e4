#pragma once
// Whether the X display can be opened (kept apart from Qt: Xlib's macros clash with Qt's names).
#include "platform/service_result.h"

namespace varnel::main {

platform::ServiceResult<void> check_display();

}  // namespace varnel::main

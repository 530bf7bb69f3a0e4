#pragma once
// The web host's log, answered by the program's own through the module's host.
#include "base/module_log.h"

namespace varnel::webhost {

inline base::modules::ModuleLog log;

}  // namespace varnel::webhost

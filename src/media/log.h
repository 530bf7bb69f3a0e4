#pragma once
// The media module's log, answered by the program's own through the module's host.
#include "base/module_log.h"

namespace varnel::media {

inline base::modules::ModuleLog log;

}  // namespace varnel::media

#pragma once
// The platform services answer in the one result type of the desktop services.
#include "base/service_result.h"

namespace varnel::platform {

using base::ServiceResult;
using base::service_error;

}  // namespace varnel::platform

#pragma once
// The platform services answer in the one result type of the desktop services.
#include "support/service_result.h"

namespace varnel::platform {

using support::ServiceResult;
using support::service_error;

}  // namespace varnel::platform

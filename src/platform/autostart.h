#pragma once
// Starting the program when the user logs in. The program started that way gets
// no arguments.
#include "platform/service_result.h"

namespace varnel::platform {

class StartAtLogin {
public:
    virtual ~StartAtLogin() = default;
    virtual ServiceResult<void> enable() = 0;
    virtual ServiceResult<void> disable() = 0;  // no error when it was not enabled
    virtual ServiceResult<bool> is_enabled() = 0;
};

}  // namespace varnel::platform

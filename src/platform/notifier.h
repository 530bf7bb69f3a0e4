#pragma once
// Desktop notifications: a title and a body.
#include <string>
#include <string_view>

#include "platform/service_result.h"

namespace varnel::platform {

enum class NotificationPermission { Granted, Denied, Prompt };

// "Granted", "Denied", "Prompt": the names the start-up log line shows.
std::string_view permission_name(NotificationPermission permission);

class Notifier {
public:
    virtual ~Notifier() = default;
    // An error (no notification server, say) is for the caller to log; it never throws.
    virtual ServiceResult<void> show(std::string_view title, std::string_view body) = 0;
    virtual NotificationPermission permission_state() = 0;
};

// "&", "<" and ">" as entities, so that a body is shown as the text it is by a
// server that reads markup.
std::string escape_markup(std::string_view text);

}  // namespace varnel::platform

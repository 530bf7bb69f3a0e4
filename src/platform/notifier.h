#pragma once
// Desktop notifications: a title and a body.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/service_result.h"

namespace varnel::platform {

enum class NotificationPermission { Granted, Denied, Prompt };

// "Granted", "Denied", "Prompt": the names the start-up log line shows.
std::string_view permission_name(NotificationPermission permission);

// Why a notification was not shown, in the service's words.
using NotifyFailed = std::function<void(const std::string& error)>;

class Notifier {
public:
    virtual ~Notifier() = default;
    // Hands the notification over and returns without waiting for the server, so
    // that no caller is held up by a slow or silent one. A failure (no server, no
    // answer) goes to `on_failure` once it is known, from whatever thread learns
    // of it, for the caller to log. Never throws.
    virtual void show(std::string_view title, std::string_view body, NotifyFailed on_failure) = 0;
    // For a process about to end: shows the notification and waits until the
    // service took it, or at most `bound`. Main thread only. By default this is
    // show() without waiting.
    virtual ServiceResult<void> show_before_exit(std::string_view title, std::string_view body,
                                                 std::chrono::milliseconds bound);
    virtual NotificationPermission permission_state() = 0;
};

// "&", "<" and ">" as entities, so that a body is shown as the text it is by a
// server that reads markup.
std::string escape_markup(std::string_view text);

}  // namespace varnel::platform

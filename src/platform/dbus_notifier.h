#pragma once
// Notifications through org.freedesktop.Notifications on the session bus. The body
// is escaped when the server says it reads markup ("body-markup"). Callable from
// any thread once the Qt application exists; each call waits at most a few seconds
// for the server.
#include "platform/notifier.h"

namespace varnel::platform {

class DBusNotifier final : public Notifier {
public:
    explicit DBusNotifier(std::string app_name = "Varnel") : app_name_(std::move(app_name)) {}
    ServiceResult<void> show(std::string_view title, std::string_view body) override;
    // The freedesktop protocol asks no permission: the user silences notifications
    // in the server itself. So the state is always Granted.
    NotificationPermission permission_state() override { return NotificationPermission::Granted; }

private:
    std::string app_name_;
};

}  // namespace varnel::platform

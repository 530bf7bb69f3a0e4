#pragma once
// Notifications through org.freedesktop.Notifications on the session bus. The body
// is escaped when the server says it reads markup ("body-markup"); the server's
// capabilities are asked once, before the first notification. Every call to the
// bus is asynchronous and made from the main thread's event loop: show() only
// queues the notification there and may be called from any thread. Create and
// destroy the notifier on the main thread of the Qt application.
#include <memory>

#include "platform/notifier.h"

namespace varnel::platform {

class DBusNotifier final : public Notifier {
public:
    // `bus_address` empty: the session bus; else the bus at that address.
    explicit DBusNotifier(std::string app_name = "Varnel", std::string bus_address = {});
    ~DBusNotifier() override;

    void show(std::string_view title, std::string_view body, NotifyFailed on_failure) override;
    // Blocks the main thread on the bus for at most `bound`.
    ServiceResult<void> show_before_exit(std::string_view title, std::string_view body,
                                         std::chrono::milliseconds bound) override;
    // The freedesktop protocol asks no permission: the user silences notifications
    // in the server itself. So the state is always Granted.
    NotificationPermission permission_state() override { return NotificationPermission::Granted; }

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace varnel::platform

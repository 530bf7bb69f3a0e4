/*
 * Supplies the parts of notification handling that do not depend on a particular notification
 * service.
 */
#include "platform/notifier.h"

namespace varnel::platform {

std::string_view permission_name(NotificationPermission permission) {
    switch (permission) {
        case NotificationPermission::Granted: return "Granted";
        case NotificationPermission::Denied: return "Denied";
        case NotificationPermission::Prompt: return "Prompt";
    }
    return "Granted";
}

// The time bound is ignored and the empty callback discards any failure, so success here does not
// prove that the notification appeared.
ServiceResult<void> Notifier::show_before_exit(std::string_view title, std::string_view body,
                                               std::chrono::milliseconds) {
    show(title, body, {});
    return {};
}

// One pass over the input, so the ampersands it adds are not escaped again.
std::string escape_markup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace varnel::platform

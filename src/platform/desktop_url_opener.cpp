/*
 * Passes a URL that is_openable_url accepts to the desktop's default handler through Qt, on the
 * main thread.
 */
#include "platform/desktop_url_opener.h"

#include <QDesktopServices>
#include <QUrl>

#include "platform/main_thread.h"

namespace varnel::platform {

ServiceResult<void> DesktopUrlOpener::open(std::string_view url) {
    if (!is_openable_url(url)) return service_error("only http, https and mailto URLs are opened");
    QUrl target(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
    bool opened = false;
    auto open_it = [&] { opened = QDesktopServices::openUrl(target); };
    // run_on_main_thread refuses calls made on the main thread, so the lambda runs directly there.
    // Elsewhere that call waits, which keeps the captured references valid.
    if (is_main_thread()) {
        open_it();
    } else if (auto ran = run_on_main_thread(open_it); !ran) {
        return std::unexpected(ran.error());
    }
    if (!opened) return service_error("no program could open the URL");
    return {};
}

}  // namespace varnel::platform

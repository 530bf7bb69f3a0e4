/*
 * Checks a URL or folder, then has the desktop open it on the main thread and reports an error
 * when no program took it.
 */
#include "backends/desktop_url_opener.h"

#include <QDesktopServices>
#include <QUrl>

#include "platform/main_thread.h"

namespace varnel::platform {

namespace {

ServiceResult<void> open_on_main_thread(const QUrl& target) {
    bool opened = false;
    // Captures locals by reference, so it relies on call_on_main_thread() returning only once this
    // has run.
    auto open_it = [&] { opened = QDesktopServices::openUrl(target); };
    if (auto ran = call_on_main_thread(open_it); !ran) return ran;
    if (!opened) return service_error("no program could open the URL");
    return {};
}

}  // namespace

ServiceResult<void> DesktopUrlOpener::open(std::string_view url) {
    if (!is_openable_url(url)) return service_error("only http, https and mailto URLs are opened");
    // Strict mode makes a malformed URL invalid instead of letting Qt repair it into another one.
    return open_on_main_thread(QUrl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode));
}

ServiceResult<void> DesktopUrlOpener::open_folder(const std::filesystem::path& folder) {
    std::error_code error;
    // With the error code, a path that cannot be examined counts as no folder instead of throwing.
    if (!folder.is_absolute() || !std::filesystem::is_directory(folder, error)) {
        return service_error("not a folder: " + folder.string());
    }
    // The trailing "/" keeps the handler from taking the folder for a file.
    QString path = QString::fromStdString(folder.string());
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return open_on_main_thread(QUrl::fromLocalFile(path));
}

}  // namespace varnel::platform

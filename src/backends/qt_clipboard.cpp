#include "backends/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/main_thread.h"
#include "backends/x11_clipboard_reader.h"

namespace varnel::platform {

namespace {

QClipboard* clipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

}  // namespace

ServiceResult<std::string> QtClipboard::read_text() {
    // The program may own the clipboard itself; its main thread must be free to answer.
    if (is_main_thread()) return service_error("called on the main thread, which would wait on itself");
    return read_clipboard_text(read_wait_);
}

ServiceResult<void> QtClipboard::write_text(std::string_view text) {
    ServiceResult<void> result;
    auto ran = run_on_main_thread([&] {
        QClipboard* board = clipboard();
        if (board == nullptr) {
            result = service_error("no clipboard without a GUI application");
            return;
        }
        auto* data = new QMimeData;
        // Held as UTF-8 bytes, the form UTF8_STRING and text/plain serve as they are:
        // text held as a QString is encoded again for every paste request.
        data->setData(QStringLiteral("text/plain"), QByteArray(text.data(), static_cast<qsizetype>(text.size())));
        board->setMimeData(data, QClipboard::Clipboard);  // the clipboard owns it now
        if (!board->ownsClipboard()) result = service_error("another program kept the clipboard");
    });
    if (!ran) return std::unexpected(ran.error());
    return result;
}

}  // namespace varnel::platform

/*
 * Reads and writes the clipboard from task threads by running a lambda on the Qt main thread and
 * waiting for it. The lambda leaves its outcome in a captured local; a failed hand-over is
 * reported ahead of that outcome.
 */
#include "platform/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/main_thread.h"

namespace varnel::platform {

namespace {

// The cast gives null both without an application and with a console-only one, so QGuiApplication
// is not asked for a clipboard in either case.
QClipboard* clipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

}  // namespace

ServiceResult<std::string> QtClipboard::read_text() {
    ServiceResult<std::string> result = service_error("the clipboard was not read");
    auto ran = run_on_main_thread([&] {
        QClipboard* board = clipboard();
        if (board == nullptr) {
            result = service_error("no clipboard without a GUI application");
            return;
        }
        const QMimeData* data = board->mimeData(QClipboard::Clipboard);
        if (data == nullptr || !data->hasText()) {
            result = service_error("the clipboard holds no text");
            return;
        }
        QByteArray utf8 = data->text().toUtf8();
        // The text ends at the first NUL: "ab", NUL, "cd" is answered as "ab".
        result = std::string(utf8.constData(), qstrnlen(utf8.constData(), utf8.size()));
    });
    if (!ran) return std::unexpected(ran.error());
    return result;
}

ServiceResult<void> QtClipboard::write_text(std::string_view text) {
    ServiceResult<void> result;
    auto ran = run_on_main_thread([&] {
        QClipboard* board = clipboard();
        if (board == nullptr) {
            result = service_error("no clipboard without a GUI application");
            return;
        }
        // Allocated after the null check, so that the early return has nothing to free.
        auto* data = new QMimeData;
        data->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        board->setMimeData(data, QClipboard::Clipboard);  // the clipboard owns it now
        if (!board->ownsClipboard()) result = service_error("another program kept the clipboard");
    });
    if (!ran) return std::unexpected(ran.error());
    return result;
}

}  // namespace varnel::platform

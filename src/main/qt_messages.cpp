/*
 * Maps the type of a Qt message to a log level, drops what the log would not show, and writes the
 * rest, prefixed with its Qt category unless that is "default".
 */
#include "main/qt_messages.h"

#include <QString>
#include <QtGlobal>

#include "base/logging.h"

namespace varnel::main {

namespace {

log::Level level_of(QtMsgType type) {
    switch (type) {
        case QtCriticalMsg:
        case QtFatalMsg: return log::Level::Error;
        default: return log::Level::Debug;
    }
}

void on_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Qt ends the process itself after a fatal message, once this returns.
    auto level = level_of(type);
    // Checked first, so that a dropped message costs no conversion or formatting.
    if (!log::enabled(kQtLogTarget, level)) return;
    // The category may be null, and a string_view must not be built from a null pointer.
    std::string_view category = context.category != nullptr ? context.category : "default";
    std::string message = text.toStdString();
    if (category == "default") {
        log::write(kQtLogTarget, level, message);
    } else {
        log::write(kQtLogTarget, level, fmt::format("{}: {}", category, message));
    }
}

}  // namespace

void route_qt_messages_to_log() { qInstallMessageHandler(on_qt_message); }

}  // namespace varnel::main

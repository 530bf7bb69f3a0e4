#include "main/settings_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/main_thread.h"
#include "main/tray.h"
#include "main/web_host.h"
#include "platform/qt_window_state.h"
#include "support/logging.h"

namespace varnel::main {

namespace {

// Window calls come from the event handlers (main thread) and from command tasks.
platform::ServiceResult<void> on_main_thread(const std::function<void()>& fn) {
    if (platform::is_main_thread()) {
        fn();
        return {};
    }
    return platform::run_on_main_thread(fn);
}

}  // namespace

SettingsWindow::SettingsWindow(const WindowConfig& config) : label_(config.label), content_(config.url) {
    // The title stays this whatever the page's document calls itself.
    setWindowTitle(QString::fromStdString(config.title));
    setWindowIcon(QIcon(QPixmap::fromImage(window_icon_image())));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setMinimumSize(config.min_width, config.min_height);
    resize(config.width, config.height);
    if (!config.resizable) setFixedSize(config.width, config.height);
    if (config.center) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect area = screen->availableGeometry();
            move(area.center() - QPoint(config.width / 2, config.height / 2));
        }
    }
}

void SettingsWindow::start_page() {
    if (page_ != nullptr || !route_ || content_.empty()) return;
    log::info("varnel::webview", "Starting the settings page");
    page_ = new SettingsPageView(content_, route_, this);
    layout()->addWidget(page_);
}

platform::ServiceResult<void> SettingsWindow::show() {
    if (refusal_) {
        if (on_refused_) on_refused_();
        return platform::service_error(*refusal_);
    }
    return on_main_thread([this] {
        // A minimized window stays iconic through show(): bring it back first.
        if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
        QWidget::show();
        // The engine's start holds the event loop for a moment: the window is up first.
        if (page_ == nullptr) QTimer::singleShot(0, this, [this] { start_page(); });
    });
}

platform::ServiceResult<void> SettingsWindow::set_focus() {
    return on_main_thread([this] {
        raise();
        activateWindow();
    });
}

platform::ServiceResult<void> SettingsWindow::hide() {
    return on_main_thread([this] { QWidget::hide(); });
}

bool SettingsWindow::is_visible() const { return isVisible(); }

void SettingsWindow::dispatch(WindowEvent::Kind kind) {
    if (!handler_) return;
    WindowEvent event(kind);
    handler_(event);
}

bool SettingsWindow::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Resize: dispatch(WindowEvent::Kind::Resized); break;
        case QEvent::Move: dispatch(WindowEvent::Kind::Moved); break;
        case QEvent::WindowActivate: dispatch(WindowEvent::Kind::Focused); break;
        case QEvent::WindowDeactivate: dispatch(WindowEvent::Kind::Unfocused); break;
        default: break;
    }
    return QWidget::event(event);
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    WindowEvent close(WindowEvent::Kind::CloseRequested);
    if (handler_) handler_(close);
    if (close.close_prevented()) {
        event->ignore();
    } else {
        event->accept();
    }
}

void SettingsWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (on_hidden_ && !event->spontaneous()) on_hidden_(platform::capture_window_state(*this));
}

}  // namespace varnel::main

#include "main/settings_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QOpenGLContext>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "backends/qt_window_state.h"
#include "base/loadable_module.h"
#include "base/logging.h"
#include "main/tray.h"
#include "platform/main_thread.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>

// QtGui's hook for the context every other one shares with; the web engine
// composites through it.
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace varnel::main {

namespace {

constexpr std::string_view kLogTarget = "varnel::webview";

QColor page_background(platform::ColourScheme scheme) {
    return QColor::fromRgb(webhost::page_background_rgb(scheme));
}

}  // namespace

void defer_engine_gl_context() {
    // The engine leaves a share context that is already set alone; this one is
    // never created, and stands in until the first show.
    if (!qt_gl_global_share_context()) qt_gl_set_global_share_context(new QOpenGLContext);
}

SettingsWindow::SettingsWindow(const shell::WindowConfig& config) : label_(config.label), content_(config.url) {
    // The title stays this whatever the page's document calls itself.
    setWindowTitle(QString::fromStdString(config.title));
    setWindowIcon(QIcon(QPixmap::fromImage(window_icon_image())));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setMinimumSize(config.min_width, config.min_height);
    resize(config.width, config.height);
    if (!config.resizable) setFixedSize(config.width, config.height);
    // The services end after the event loop, before the window goes: a recording
    // still running is ended while they are there.
    if (auto* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (page_) page_module_->end_hotkey_recording(*page_);
        });
    }
    if (config.center) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect area = screen->availableGeometry();
            move(area.center() - QPoint(config.width / 2, config.height / 2));
        }
    }
}

void SettingsWindow::start_page() {
    if (!start_pending_) return;
    start_pending_ = false;
    if (page_ || !page_module_ || !route_ || content_.empty()) return;
    log::info(kLogTarget, "Starting the settings page");
    page_ = page_module_->start_page({content_, route_, suspend_hotkeys_, scheme_}, *this);
    layout()->addWidget(page_);
}

// The desktop's scheme is read as the window first opens and followed from then on;
// the window paints the page's background from its first frame.
void SettingsWindow::follow_scheme() {
    if (desktop_scheme_ != nullptr) return;
    desktop_scheme_ = new platform::DesktopScheme({}, this);
    scheme_ = desktop_scheme_->read();
    log::info(kLogTarget, "The settings page starts in the {} scheme",
              scheme_ == platform::ColourScheme::Dark ? "dark" : "light");
    if (page_module_) page_module_->prepare_window(*this);
    paint_background(scheme_);
    desktop_scheme_->on_change([this](platform::ColourScheme scheme) {
        scheme_ = scheme;
        paint_background(scheme);
        if (page_) page_module_->set_scheme(*page_, scheme);
    });
}

void SettingsWindow::paint_background(platform::ColourScheme scheme) {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, page_background(scheme));
    setPalette(colours);
    setAutoFillBackground(true);
    // The X server fills the window with this as it maps, before Qt has drawn.
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        XSetWindowBackground(x11->display(), winId(), 0xFF000000u | (page_background(scheme).rgb() & 0xFFFFFFu));
        XFlush(x11->display());
    }
}

// The web host module is opened as the page is first wanted; a module that is
// missing or broken refuses this and every later show.
bool SettingsWindow::load_page_module() {
    if (refusal_) return false;
    if (page_module_ || !route_ || content_.empty()) return true;
    auto table = base::modules::table<webhost::PageTable>(webhost::kModuleFile, webhost::kPageTable);
    if (!table) {
        log::error(kLogTarget, "The settings page cannot start: {}", table.error());
        refusal_ = "The settings page cannot start: its module is missing or broken (see the log)";
        return false;
    }
    page_module_ = *table;
    return true;
}

platform::ServiceResult<void> SettingsWindow::show() {
    std::optional<std::string> refused;
    auto shown = platform::call_on_main_thread([this, &refused] {
        if (!load_page_module()) {
            refused = refusal_;
            return;
        }
        follow_scheme();
        // A minimized window stays iconic through show(): bring it back first.
        if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
        QWidget::show();
        // The engine's start holds the event loop for a moment: the window has painted
        // its background first (see event()), or a window that is never exposed waits
        // no longer than this.
        if (!page_ && !start_pending_) {
            start_pending_ = true;
            QTimer::singleShot(500, this, [this] { start_page(); });
        }
    });
    if (shown && refused) {
        if (on_refused_) on_refused_(*refused);
        return platform::service_error(*refused);
    }
    return shown;
}

platform::ServiceResult<void> SettingsWindow::set_focus() {
    return platform::call_on_main_thread([this] {
        raise();
        activateWindow();
    });
}

platform::ServiceResult<void> SettingsWindow::hide() {
    return platform::call_on_main_thread([this] { QWidget::hide(); });
}

QWidget* SettingsWindow::page_view() const { return page_; }

bool SettingsWindow::is_visible() const { return isVisible(); }

void SettingsWindow::dispatch(shell::WindowEvent::Kind kind) {
    if (!handler_) return;
    shell::WindowEvent event(kind);
    handler_(event);
}

bool SettingsWindow::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Resize: dispatch(shell::WindowEvent::Kind::Resized); break;
        case QEvent::Move: dispatch(shell::WindowEvent::Kind::Moved); break;
        case QEvent::WindowActivate: dispatch(shell::WindowEvent::Kind::Focused); break;
        case QEvent::WindowDeactivate: dispatch(shell::WindowEvent::Kind::Unfocused); break;
        case QEvent::Paint: {
            bool handled = QWidget::event(event);
            if (start_pending_) QTimer::singleShot(0, this, [this] { start_page(); });
            return handled;
        }
        default: break;
    }
    return QWidget::event(event);
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    shell::WindowEvent close(shell::WindowEvent::Kind::CloseRequested);
    if (handler_) handler_(close);
    if (close.close_prevented()) {
        event->ignore();
    } else {
        event->accept();
    }
}

void SettingsWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hidden window records nothing.
    if (page_) page_module_->end_hotkey_recording(*page_);
    if (on_hidden_ && !event->spontaneous()) on_hidden_(platform::capture_window_state(*this));
}

}  // namespace varnel::main

/*
 * Copies a widget's geometry and flags into a plain WindowState and applies such a state to a
 * widget again.
 */
#include "backends/qt_window_state.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace varnel::platform {

WindowState capture_window_state(const QWidget& window) {
    // The normal geometry is the one to come back to when a maximized window is restored.
    QRect frame = window.isMaximized() || window.isFullScreen() ? window.normalGeometry() : window.geometry();
    WindowState state;
    state.x = frame.x();
    state.y = frame.y();
    state.width = frame.width();
    state.height = frame.height();
    state.maximized = window.isMaximized();
    state.fullscreen = window.isFullScreen();
    state.visible = window.isVisible();
    state.decorated = !(window.windowFlags() & Qt::FramelessWindowHint);
    return state;
}

void apply_window_state(QWidget& window, const WindowState& state) {
    QRect wanted(state.x, state.y, state.width, state.height);
    bool on_screen = false;
    for (const QScreen* screen : QGuiApplication::screens()) {
        // Any overlap with a screen's usable area counts. On a single 1920x1080 screen at 0,0, a
        // window at x = 1900 still overlaps and is put back, while one at x = 1920 only gets its
        // size.
        on_screen = on_screen || screen->availableGeometry().intersects(wanted);
    }
    if (on_screen) {
        window.setGeometry(wanted);
    } else {
        window.resize(state.width, state.height);
    }
    // Qt hides a visible window when this flag changes, so the caller shows it afterwards.
    window.setWindowFlag(Qt::FramelessWindowHint, !state.decorated);
    // Clears only the two saved states; a minimized window stays minimized.
    Qt::WindowStates flags = window.windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen);
    if (state.maximized) flags |= Qt::WindowMaximized;
    if (state.fullscreen) flags |= Qt::WindowFullScreen;
    window.setWindowState(flags);
}

}  // namespace varnel::platform

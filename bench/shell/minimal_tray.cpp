// The smallest tray program of the kind Varnel is, the peer of its start-up: a Qt
// application with a tray icon and a menu that grabs one global key on X11 and
// then waits. It writes "Registered shortcut ..." to standard error once the X
// server has taken the grab, as Varnel's log does.
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <cstdio>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

bool grab_failed = false;

int on_x_error(Display*, XErrorEvent*) {
    grab_failed = true;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap picture(22, 22);
    picture.fill(QColor(0x25, 0x63, 0xeb));
    QMenu menu;
    menu.addAction(QStringLiteral("Quit"), &app, &QApplication::quit);
    QSystemTrayIcon tray{QIcon(picture)};
    tray.setContextMenu(&menu);
    tray.setToolTip(QStringLiteral("minimal tray"));
    tray.show();

    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) {
        std::fprintf(stderr, "not on X11\n");
        return 1;
    }
    Display* display = x11->display();
    XSetErrorHandler(on_x_error);
    XGrabKey(display, XKeysymToKeycode(display, XK_F12), ControlMask | Mod1Mask, DefaultRootWindow(display), False,
             GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    if (grab_failed) {
        std::fprintf(stderr, "the key is taken\n");
        return 1;
    }
    std::fprintf(stderr, "Registered shortcut ctrl+alt+f12\n");
    return QApplication::exec();
}

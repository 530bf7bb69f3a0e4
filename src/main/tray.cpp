/*
 * Turns a tray configuration into a live Qt tray icon with its menu, and paints the program's icon
 * at two sizes. The build step checks the configuration, fills the menu, attaches it to the icon
 * and shows the icon last, when tooltip and menu are already set. Each chosen item runs the one
 * configured handler with its own id. Both pictures come from a single drawing routine.
 */
#include "main/tray.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSystemTrayIcon>

namespace varnel::main {

platform::ServiceResult<std::unique_ptr<TrayIcon>> TrayIcon::build(TrayConfig config) {
    if (config.image.isNull()) return platform::service_error("the tray icon image is empty");
    if (config.menu.empty()) return platform::service_error("the tray menu has no entries");

    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<TrayIcon> tray(new TrayIcon());
    tray->menu_ = std::make_unique<QMenu>();
    auto on_menu_event = std::move(config.on_menu_event);
    for (const auto& entry : config.menu) {
        if (entry.kind == TrayMenuEntry::Kind::Separator) {
            tray->menu_->addSeparator();
            continue;
        }
        QAction* action = tray->menu_->addAction(QString::fromStdString(entry.text));
        action->setObjectName(QString::fromStdString(entry.id));
        action->setEnabled(entry.enabled);
        // The handler and the id are captured by copy, because the configuration is gone once
        // build returns while the menu lives on.
        QObject::connect(action, &QAction::triggered, tray.get(), [on_menu_event, id = entry.id] {
            if (on_menu_event) on_menu_event(id);
        });
    }

    tray->icon_ = std::make_unique<QSystemTrayIcon>(QIcon(QPixmap::fromImage(config.image)));
    tray->icon_->setToolTip(QString::fromStdString(config.tooltip));
    // Qt does not take ownership of the context menu. The menu member is declared before the icon,
    // so it is destroyed after it.
    tray->icon_->setContextMenu(tray->menu_.get());
    if (config.menu_on_left_click) {
        QMenu* menu = tray->menu_.get();
        QObject::connect(tray->icon_.get(), &QSystemTrayIcon::activated, tray.get(),
                         [menu](QSystemTrayIcon::ActivationReason reason) {
                             // Trigger is the plain click; other activation reasons are ignored
                             // here.
                             if (reason == QSystemTrayIcon::Trigger) menu->popup(QCursor::pos());
                         });
    }
    tray->icon_->show();
    return tray;
}

TrayIcon::~TrayIcon() {
    if (icon_) icon_->hide();
}

bool TrayIcon::host_available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

namespace {

// Drawn on a 22-pixel grid and scaled to `size`.
QImage draw_icon(int size) {
    QImage image(size, size, QImage::Format_RGBA8888);
    // A new QImage holds uninitialised pixels, so it must be cleared before painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // At size 48 the factor is about 2.18, so the coordinates below hold for both sizes.
    painter.scale(size / 22.0, size / 22.0);
    const QColor blue(0x25, 0x63, 0xEB);
    const QColor light(0x38, 0xBD, 0xF8);

    // The clipboard board and its clip.
    QPainterPath board;
    board.addRoundedRect(QRectF(3.5, 3.5, 15, 17), 2.5, 2.5);
    painter.setPen(QPen(blue, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(board);
    painter.setPen(Qt::NoPen);
    painter.setBrush(blue);
    painter.drawRoundedRect(QRectF(7, 1.5, 8, 4), 1.5, 1.5);

    // Two arrows: the text goes in and comes back changed.
    QPen arrow(light, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(arrow);
    painter.drawLine(QPointF(7, 10), QPointF(15, 10));
    painter.drawLine(QPointF(12.5, 7.8), QPointF(15, 10));
    painter.drawLine(QPointF(15, 15.5), QPointF(7, 15.5));
    painter.drawLine(QPointF(9.5, 17.7), QPointF(7, 15.5));
    painter.end();
    return image;
}

}  // namespace

QImage tray_icon_image() { return draw_icon(22); }

QImage window_icon_image() { return draw_icon(48); }

}  // namespace varnel::main

#pragma once
// The tray icon: an image, a tooltip and a menu whose items carry ids. Choosing
// an item calls the menu handler with its id. On a desktop without a tray host
// the icon exists but nothing shows it until a host appears.
#include <QImage>
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/service_result.h"
#include "shell/app_handle.h"

class QMenu;
class QSystemTrayIcon;

namespace varnel::main {

struct TrayMenuEntry {
    enum class Kind { Item, Separator };
    Kind kind = Kind::Item;
    std::string id;
    std::string text;
    bool enabled = true;

    static TrayMenuEntry item(std::string id, std::string text, bool enabled = true) {
        return {Kind::Item, std::move(id), std::move(text), enabled};
    }
    static TrayMenuEntry separator() { return {Kind::Separator, {}, {}, true}; }
};

struct TrayConfig {
    QImage image;
    std::string tooltip;
    std::vector<TrayMenuEntry> menu;
    bool menu_on_left_click = false;
    std::function<void(const std::string& id)> on_menu_event;
};

class TrayIcon final : public QObject, public shell::Tray {
public:
    // Fails when the image is empty or the menu has no entries.
    static platform::ServiceResult<std::unique_ptr<TrayIcon>> build(TrayConfig config);
    ~TrayIcon() override;

    // Whether a tray host shows icons on this desktop now.
    static bool host_available();

    QSystemTrayIcon& icon() { return *icon_; }
    QMenu& menu() { return *menu_; }

private:
    TrayIcon() = default;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

// Varnel's own tray picture, drawn in code: 22 x 22 RGBA, a blue clipboard with a
// swap arrow on a transparent background.
QImage tray_icon_image();

// The same picture at 48 x 48: the settings window's icon.
QImage window_icon_image();

}  // namespace varnel::main

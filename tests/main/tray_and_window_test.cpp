/*
 * Checks the tray picture, the tray menu and the settings window on real Qt objects, so a
 * QApplication must exist before any test runs. Menu entries and window events are followed from
 * the Qt side, by triggering an action or closing the window, to the handler the test installed.
 * The window tests take size, title and label from the first entry of the app descriptor.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include "main/settings_window.h"
#include "main/tray.h"
#include "shell/descriptor.h"

using namespace varnel::main;
using namespace varnel::shell;

TEST(TrayIcon, OwnPictureIsTwentyTwoPixelsOfBlueOnTransparent) {
    QImage image = tray_icon_image();
    EXPECT_EQ(image.size(), QSize(22, 22));
    EXPECT_EQ(image.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(qAlpha(image.pixel(0, 21)), 0);
    EXPECT_EQ(qAlpha(image.pixel(21, 0)), 0);
    int blue = 0;
    for (int y = 0; y < 22; ++y) {
        for (int x = 0; x < 22; ++x) {
            QRgb p = image.pixel(x, y);
            // Adds one for each fully opaque pixel whose blue exceeds its red by more than 100;
            // the comparison's bool counts as 0 or 1.
            blue += qAlpha(p) == 255 && qBlue(p) > qRed(p) + 100;
        }
    }
    EXPECT_GT(blue, 30);
}

TEST(TrayIcon, MenuEntriesCarryTheirIdsToTheHandler) {
    std::vector<std::string> chosen;
    TrayConfig config;
    config.image = tray_icon_image();
    config.tooltip = "tip";
    // The false on the last entry builds it disabled.
    config.menu = {TrayMenuEntry::item("a", "First"), TrayMenuEntry::separator(),
                   TrayMenuEntry::item("b", "Second", false)};
    config.on_menu_event = [&](const std::string& id) { chosen.push_back(id); };
    auto tray = TrayIcon::build(config);
    ASSERT_TRUE(tray) << tray.error();
    EXPECT_EQ((*tray)->icon().toolTip(), "tip");
    EXPECT_EQ((*tray)->icon().contextMenu(), &(*tray)->menu());
    auto actions = (*tray)->menu().actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "First");
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_FALSE(actions[2]->isEnabled());
    actions[0]->trigger();
    // Qt ignores a trigger on a disabled action, so it is enabled first to see that its id was
    // wired as well.
    actions[2]->setEnabled(true);
    actions[2]->trigger();
    EXPECT_EQ(chosen, (std::vector<std::string>{"a", "b"}));

    // A null image is the one thing changed, so it alone makes the build fail.
    config.image = QImage();
    EXPECT_FALSE(TrayIcon::build(config));
}

TEST(SettingsWindow, BuiltHiddenFromItsDescriptorEntry) {
    auto descriptor = build_app_descriptor();
    SettingsWindow window(descriptor.windows[0]);
    EXPECT_EQ(window.label(), "main");
    EXPECT_EQ(window.windowTitle(), "Varnel");
    EXPECT_FALSE(window.is_visible());
    EXPECT_EQ(window.size(), QSize(900, 650));
    EXPECT_EQ(window.minimumSize(), QSize(700, 500));
}

TEST(SettingsWindow, RefusedCloseKeepsTheWindowAndItsStateIsReportedWhenHidden) {
    SettingsWindow window(build_app_descriptor().windows[0]);
    int hidden = 0;
    window.on_hidden([&](const varnel::platform::WindowState& state) {
        ++hidden;
        EXPECT_EQ(state.width, 900);
    });
    window.on_window_event([&](WindowEvent& event) {
        if (event.kind() != WindowEvent::Kind::CloseRequested) return;
        // The handler both refuses the close and hides the window, so the hidden callback runs
        // from inside the close call.
        event.prevent_close();
        window.hide();
    });
    ASSERT_TRUE(window.show());
    EXPECT_TRUE(window.is_visible());
    // QWidget::close answers false when the close event was ignored.
    EXPECT_FALSE(window.close());  // refused
    EXPECT_FALSE(window.is_visible());
    EXPECT_EQ(hidden, 1);
    ASSERT_TRUE(window.show());
    EXPECT_TRUE(window.is_visible());

    // A null handler removes the refusal, and the same close now succeeds.
    window.on_window_event(nullptr);
    EXPECT_TRUE(window.close());
}

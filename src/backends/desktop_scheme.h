#pragma once
// The desktop's colour scheme preference, for the settings page: the XDG desktop
// portal's appearance setting "color-scheme" on the session bus first, then a GTK
// theme name ("…-dark" or "…:dark" is dark, any other name light; from
// $GTK_THEME, then GTK's settings.ini), then the palette of a Qt platform theme
// when one is in use ($QT_QPA_PLATFORMTHEME). With no report the scheme is dark.
// Create and use it on the main thread of the Qt application.
#include <QDBusMessage>
#include <QObject>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::platform {

enum class ColourScheme { Dark, Light };

// The portal's value: 1 prefers dark, 2 prefers light, 0 (no preference) and
// anything else report nothing.
std::optional<ColourScheme> scheme_of_portal_value(std::uint32_t value);
// A GTK theme name; empty reports nothing.
std::optional<ColourScheme> scheme_of_gtk_theme(std::string_view name);
// GTK's settings.ini text: "gtk-application-prefer-dark-theme" true is dark, else
// the scheme of "gtk-theme-name" in its [Settings] group.
std::optional<ColourScheme> scheme_of_gtk_settings(std::string_view ini);

class DesktopScheme final : public QObject {
    Q_OBJECT
public:
    // `bus_address` empty: the session bus.
    explicit DesktopScheme(std::string bus_address = {}, QObject* parent = nullptr);
    ~DesktopScheme() override;

    // Reads the preference now; the portal is asked with a short bound.
    ColourScheme read();
    // Called on the main thread whenever the portal reports a change.
    void on_change(std::function<void(ColourScheme)> callback) { on_change_ = std::move(callback); }

private slots:
    void setting_changed(const QDBusMessage& message);

private:
    ColourScheme current() const;  // from the portal's last report, else the rest
    std::optional<ColourScheme> from_portal();
    std::optional<ColourScheme> from_gtk() const;
    std::optional<ColourScheme> from_qt_palette() const;

    std::string bus_address_;
    QString connection_name_;
    std::function<void(ColourScheme)> on_change_;
    std::optional<ColourScheme> portal_;  // the portal's last report
};

}  // namespace varnel::platform

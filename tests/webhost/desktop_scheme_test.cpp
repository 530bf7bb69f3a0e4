// How the desktop's reports read as a colour scheme: the portal's numbers, GTK
// theme names and GTK's settings file.
#include "backends/desktop_scheme.h"

#include <gtest/gtest.h>

using namespace varnel::platform;

namespace {

constexpr auto Dark = ColourScheme::Dark;
constexpr auto Light = ColourScheme::Light;
// Default-constructed, so it is the empty optional: the report says nothing about the scheme.
constexpr std::optional<ColourScheme> None;

TEST(DesktopScheme, PortalValuesAndThemeNames) {
    EXPECT_EQ(scheme_of_portal_value(0), None) << "no preference";
    EXPECT_EQ(scheme_of_portal_value(1), Dark);
    EXPECT_EQ(scheme_of_portal_value(2), Light);
    // A number outside the known ones counts as no preference, not as an error.
    EXPECT_EQ(scheme_of_portal_value(3), None);

    // Dark must be the ending after a "-" or ":", in either case and with trailing spaces ignored.
    // "Darkly" only starts with it and is Light, as is any other name in the table that is not
    // blank.
    const std::pair<const char*, std::optional<ColourScheme>> themes[] = {
        {"Adwaita:dark", Dark}, {"Adwaita-dark", Dark}, {"Arc-Dark", Dark}, {"Materia-dark ", Dark},
        {"Adwaita", Light},     {"Darkly", Light},      {"", None},         {"  ", None},
    };
    for (const auto& [name, scheme] : themes) EXPECT_EQ(scheme_of_gtk_theme(name), scheme) << name;
}

TEST(DesktopScheme, GtkSettingsFile) {
    // A prefer-dark setting of 1 overrides a light theme name, but 0 alone gives None, not Light.
    // Keys count only inside [Settings].
    const std::pair<const char*, std::optional<ColourScheme>> files[] = {
        {"[Settings]\ngtk-theme-name=Adwaita-dark\n", Dark},
        {"[Settings]\ngtk-theme-name = Adwaita\n", Light},
        {"[Settings]\ngtk-theme-name=Adwaita\ngtk-application-prefer-dark-theme=1\n", Dark},
        {"[Settings]\ngtk-application-prefer-dark-theme=true\n", Dark},
        {"[Settings]\ngtk-application-prefer-dark-theme=0\n", None},
        {"[Other]\ngtk-theme-name=Adwaita-dark\n", None},
        {"# gtk-theme-name=Adwaita-dark\n[Settings]\n", None},
        {"", None},
    };
    for (const auto& [ini, scheme] : files) EXPECT_EQ(scheme_of_gtk_settings(ini), scheme) << ini;
}

}  // namespace

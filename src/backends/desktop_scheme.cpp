/*
 * Works out whether the desktop is dark or light from several sources, where the first that
 * reports something wins. read() asks the portal, blocking, and keeps the result in portal_;
 * current() starts from that value and falls back to the GTK and Qt sources. The constructor
 * subscribes to the portal's change signal, whose handler updates portal_ and passes the outcome
 * of current() to the callback. Throughout, an empty optional means "no report", which is
 * different from light.
 */
#include "backends/desktop_scheme.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/logging.h"
#include "platform/xdg_paths.h"

namespace varnel::platform {

namespace {

constexpr std::string_view kLogTarget = "varnel::platform::scheme";
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
// Asked as the settings window opens: a portal that does not answer by then is none.
constexpr int kPortalTimeoutMs = 500;

// Changes ASCII letters only, so the result does not depend on the locale and other bytes stay as
// they are.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string trimmed(std::string_view text) {
    // "\r" is included because getline leaves it at the end of each line of a file with CRLF
    // endings.
    auto first = text.find_first_not_of(" \t\r");
    // Blank text ends here; substr() would throw on a start of npos.
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// The portal's answer nests the value in variants (Read adds one more than ReadOne).
std::optional<std::uint32_t> unwrap_uint(QVariant value) {
    // Four passes allow at most three wrappers around the number; anything nested deeper counts as
    // no report.
    for (int depth = 0; depth < 4; ++depth) {
        if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
            value = value.value<QDBusVariant>().variant();
            continue;
        }
        // Content that Qt has not decoded yet arrives as a QDBusArgument; its inner variant is
        // taken out and goes through the loop again.
        if (value.userType() == qMetaTypeId<QDBusArgument>()) {
            QDBusVariant inner;
            value.value<QDBusArgument>() >> inner;
            value = inner.variant();
            continue;
        }
        bool ok = false;
        uint number = value.toUInt(&ok);
        if (ok) return number;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<ColourScheme> scheme_of_portal_value(std::uint32_t value) {
    if (value == 1) return ColourScheme::Dark;
    if (value == 2) return ColourScheme::Light;
    return std::nullopt;
}

std::optional<ColourScheme> scheme_of_gtk_theme(std::string_view name) {
    std::string theme = lower(trimmed(name));
    if (theme.empty()) return std::nullopt;
    // Only the end of the name counts: "Adwaita-dark" and "Adwaita:dark" are dark, while "Darkly"
    // is light.
    return theme.ends_with("dark") ? ColourScheme::Dark : ColourScheme::Light;
}

std::optional<ColourScheme> scheme_of_gtk_settings(std::string_view ini) {
    std::istringstream lines{std::string(ini)};
    std::string line;
    bool in_settings = false;
    std::optional<ColourScheme> theme;
    bool prefer_dark = false;
    // The whole text is read before deciding, because the dark preference outranks the theme name
    // whichever comes first. When a key is repeated, its last line counts.
    while (std::getline(lines, line)) {
        std::string text = trimmed(line);
        if (text.empty() || text[0] == '#' || text[0] == ';') continue;
        if (text[0] == '[') {
            // Any other group header switches this off again, and keys before the first header are
            // skipped.
            in_settings = text == "[Settings]";
            continue;
        }
        auto equals = text.find('=');
        if (!in_settings || equals == std::string::npos) continue;
        std::string key = trimmed(std::string_view(text).substr(0, equals));
        std::string value = lower(trimmed(std::string_view(text).substr(equals + 1)));
        if (key == "gtk-application-prefer-dark-theme") prefer_dark = value == "1" || value == "true";
        if (key == "gtk-theme-name") theme = scheme_of_gtk_theme(value);
    }
    if (prefer_dark) return ColourScheme::Dark;
    // A preference that is off does not mean light: with it at 0 and the theme "Adwaita-dark" the
    // result is still dark.
    return theme;
}

DesktopScheme::DesktopScheme(std::string bus_address, QObject* parent)
    : QObject(parent), bus_address_(std::move(bus_address)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus_address_.empty()) {
        // from_portal() finds the connection again by this name, and the destructor closes it by
        // the same name.
        connection_name_ = QStringLiteral("varnel-scheme");
        bus = QDBusConnection::connectToBus(QString::fromStdString(bus_address_), connection_name_);
    }
    // A failure here costs only the live updates; read() still works with whatever sources answer.
    if (!bus.isConnected() || !bus.connect(QString(), kPortalPath, kSettings, QStringLiteral("SettingChanged"), this,
                                           SLOT(setting_changed(QDBusMessage)))) {
        log::info(kLogTarget, "Changes of the desktop's colour scheme cannot be followed: {}",
                  bus.isConnected() ? bus.lastError().message().toStdString() : std::string("no session bus"));
    }
}

DesktopScheme::~DesktopScheme() {
    if (!connection_name_.isEmpty()) QDBusConnection::disconnectFromBus(connection_name_);
}

std::optional<ColourScheme> DesktopScheme::from_portal() {
    QDBusConnection bus =
        connection_name_.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(connection_name_);
    if (!bus.isConnected()) return std::nullopt;
    // Each call has its own time limit, so falling back from ReadOne to Read can block for about a
    // second at worst.
    for (const char* method : {"ReadOne", "Read"}) {
        QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath, kSettings, QString::fromLatin1(method));
        call << kAppearance << kColorScheme;
        QDBusMessage answer = bus.call(call, QDBus::Block, kPortalTimeoutMs);
        // A timeout or an absent portal also ends up here, as an error message in place of a
        // reply.
        if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
            // Portals older than ReadOne answer it with an error; nothing else helps.
            if (answer.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) continue;
            log::debug(kLogTarget, "The desktop portal gave no colour scheme: {}", answer.errorMessage().toStdString());
            return std::nullopt;
        }
        auto value = unwrap_uint(answer.arguments().first());
        // The first usable reply ends the search even when it holds no preference; the GTK and Qt
        // sources then decide.
        return value ? scheme_of_portal_value(*value) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<ColourScheme> DesktopScheme::from_gtk() const {
    if (const char* theme = std::getenv("GTK_THEME"); theme != nullptr && *theme != '\0') {
        // A GTK_THEME that is set settles the GTK part: a value of blanks reports nothing, and the
        // settings files are not read.
        return scheme_of_gtk_theme(theme);
    }
    auto home = config_home();
    if (!home) return std::nullopt;
    for (const char* folder : {"gtk-4.0", "gtk-3.0"}) {
        std::ifstream in(*home / folder / "settings.ini");
        if (!in) continue;
        std::ostringstream text;
        text << in.rdbuf();
        // A file that names neither a theme nor a dark preference does not stop the search, so GTK
        // 3's file can still answer after GTK 4's.
        if (auto scheme = scheme_of_gtk_settings(text.str())) return scheme;
    }
    return std::nullopt;
}

std::optional<ColourScheme> DesktopScheme::from_qt_palette() const {
    // Without a platform theme the palette is Qt's own default, which says nothing
    // about the desktop.
    const char* theme = std::getenv("QT_QPA_PLATFORMTHEME");
    if (theme == nullptr || *theme == '\0' || qGuiApp == nullptr) return std::nullopt;
    const QPalette palette = QGuiApplication::palette();
    // A window darker than its text means dark, such as lightness 30 under 220; equal values count
    // as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness()
               ? ColourScheme::Dark
               : ColourScheme::Light;
}

ColourScheme DesktopScheme::read() {
    // Replaces the last report even when the portal is silent now, so an old value does not
    // linger. The change callback is not called from here.
    portal_ = from_portal();
    return current();
}

// Only the portal's report is remembered; the environment and the GTK files are read again on each
// call that gets past it.
ColourScheme DesktopScheme::current() const {
    if (portal_) return *portal_;
    if (auto gtk = from_gtk()) return *gtk;
    if (auto qt = from_qt_palette()) return *qt;
    return ColourScheme::Dark;
}

void DesktopScheme::setting_changed(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    // The signal is sent for every portal setting, with group, key and value as arguments. The
    // count is checked first because the other tests index into the list.
    if (arguments.size() != 3 || arguments[0].toString() != kAppearance || arguments[1].toString() != kColorScheme) {
        return;
    }
    auto number = unwrap_uint(arguments[2]);
    // A change to "no preference" clears the report, so the scheme may then come from the GTK
    // theme.
    portal_ = number ? scheme_of_portal_value(*number) : std::nullopt;
    ColourScheme scheme = current();
    log::info(kLogTarget, "The desktop's colour scheme is now {}", scheme == ColourScheme::Dark ? "dark" : "light");
    // Called for each such signal, even if the resulting scheme is the same as before.
    if (on_change_) on_change_(scheme);
}

}  // namespace varnel::platform

#pragma once
// The settings window's web view: Qt WebEngine showing the embedded page under an
// origin of our own ("varnel-ui://app"; "varnel:" is the deep-link scheme), with
// the bridge, and locked to that origin: other origins are never navigated to,
// new windows and dropped files are refused, there is no context menu, and the
// page cannot read local files.
#include <QColor>
#include <QWidget>
#include <string_view>

#include "backends/desktop_scheme.h"
#include "webhost/page_module.h"
#include "webhost/web_bridge.h"

class QUrl;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace varnel::webhost {

inline constexpr char kPageScheme[] = "varnel-ui";
inline constexpr char kPageHost[] = "app";

// Makes the page scheme known to the engine. Must run before the engine starts;
// later calls do nothing.
void register_page_scheme();

// True for URLs of the page's own origin.
bool is_page_origin(const QUrl& url);

// The URL of the window's content ("index.html") on the page's origin.
QUrl page_url(std::string_view content);

// The composed policy of the served documents, computed once.
const std::string& page_policy();

// The page's own background colour in a scheme, painted until the page draws.
inline QColor page_background(platform::ColourScheme scheme) { return QColor::fromRgb(page_background_rgb(scheme)); }

// Hands the scheme to the engine's `prefers-color-scheme` as it starts; the
// engine reads it once. Called before the first page view is made.
void prepare_engine_scheme(platform::ColourScheme scheme);

// The web view and its private, in-memory engine profile; the page starts loading
// at once. Lives until the window goes.
class SettingsPageView final : public QWidget {
public:
    SettingsPageView(std::string_view content, BridgeRoute route, SuspendHotkeys suspend_hotkeys,
                     platform::ColourScheme scheme, QWidget* parent);
    ~SettingsPageView() override;

    QWebEngineView& view() { return *view_; }
    // The page can no longer record a hotkey (the window went away): hotkeys resume.
    void end_hotkey_recording();
    // Follows a change of the desktop's scheme while the engine runs.
    void set_scheme(platform::ColourScheme scheme);

private:
    void send_scheme();

    QWebEngineProfile* profile_;
    QWebEngineView* view_;
    WebBridge* bridge_ = nullptr;
    QWebEnginePage* page_ = nullptr;
    platform::ColourScheme started_scheme_;  // what the engine started with
    platform::ColourScheme scheme_;
    QWebEnginePage* devtools_ = nullptr;  // made on the first change only
};

}  // namespace varnel::webhost

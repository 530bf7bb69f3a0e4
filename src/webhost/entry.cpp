// The web host module's entry: the settings page's table, and the program's log.
#include <QQuickWidget>
#include <string_view>

#include "base/loadable_module.h"
#include "base/version.h"
#include "webhost/log.h"
#include "webhost/page_module.h"
#include "webhost/web_host.h"

namespace varnel {
namespace {

void prepare_window(QWidget& window) {
    // The engine's view composes its window through textures; a window that learns
    // this only when the view arrives is made again, showing black meanwhile. A
    // hidden widget of that kind makes it so from the first frame.
    (new QQuickWidget(&window))->hide();
}

QWidget* start_page(webhost::PageStart start, QWidget& parent) {
    webhost::register_page_scheme();
    return new webhost::SettingsPageView(start.content, std::move(start.route), std::move(start.suspend_hotkeys),
                                         start.scheme, &parent);
}

// The pages this table hands out are all SettingsPageViews.
void end_hotkey_recording(QWidget& page) { static_cast<webhost::SettingsPageView&>(page).end_hotkey_recording(); }

void set_scheme(QWidget& page, platform::ColourScheme scheme) {
    static_cast<webhost::SettingsPageView&>(page).set_scheme(scheme);
}

const webhost::PageTable kPage{prepare_window, start_page, end_hotkey_recording, set_scheme};

}  // namespace

}  // namespace varnel

extern "C" __attribute__((visibility("default"))) const void* varnel_module_entry(
    const char* version, const char* name, const varnel::base::modules::Host* host) {
    if (std::string_view(version) != varnel::kVersion || std::string_view(name) != varnel::webhost::kPageTable) {
        return nullptr;
    }
    varnel::webhost::log.set_host(host);
    return &varnel::kPage;
}

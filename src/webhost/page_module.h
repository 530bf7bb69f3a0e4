#pragma once
// The settings page's web host (the engine, the web view, the bridge, the page's
// files and policy) is a module, varnel-webhost.so, that the settings window opens
// on its first show: until then the tray program maps no web engine. This is the
// table the module hands out; the window in the program calls it.
#include <cstdint>
#include <functional>
#include <string>

#include "backends/desktop_scheme.h"

class QWidget;

namespace varnel::webhost {

// Answers one call: ok with compact JSON text, or not ok with the error text. May
// be called from any thread, once.
using BridgeAnswer = std::function<void(bool ok, std::string text)>;
// Takes one call of the page to the command layer.
// The arguments arrive as the page sent them: the program reads them with its own
// JSON reader, which the module does not carry.
using BridgeRoute = std::function<void(std::string command, std::string args_json, BridgeAnswer answer)>;
// Suspends (true) or resumes (false) the program's global hotkeys.
using SuspendHotkeys = std::function<void(bool suspended)>;

inline constexpr const char* kModuleFile = "varnel-webhost.so";
inline constexpr const char* kPageTable = "settings-page";

// The page's own background colour in a scheme (0xRRGGBB, the page's --bg),
// painted until the page draws.
constexpr std::uint32_t page_background_rgb(platform::ColourScheme scheme) {
    return scheme == platform::ColourScheme::Dark ? 0x020617u : 0xf8fafcu;
}

struct PageStart {
    std::string content;  // the window's document, "index.html"
    BridgeRoute route;
    SuspendHotkeys suspend_hotkeys;
    platform::ColourScheme scheme = platform::ColourScheme::Dark;
};

// Every call on the main thread.
struct PageTable {
    // Readies a window that will hold the page before it is first shown, so that
    // it composes the engine's view from its first frame.
    void (*prepare_window)(QWidget& window);
    // The page's view, a child of `parent` that the caller lays out; it starts
    // loading at once and lives until its parent goes.
    QWidget* (*start_page)(PageStart start, QWidget& parent);
    // The page can no longer record a hotkey (its window was hidden or goes away):
    // the hotkeys resume.
    void (*end_hotkey_recording)(QWidget& page);
    // Follows a change of the desktop's scheme while the engine runs.
    void (*set_scheme)(QWidget& page, platform::ColourScheme scheme);
};

}  // namespace varnel::webhost

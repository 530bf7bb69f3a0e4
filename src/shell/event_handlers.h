#pragma once
// The shell's handlers of the tray menu, the settings window's close button and
// deep links. Each runs on the main thread and finishes at once; none touches the
// application state.
#include <string>
#include <string_view>

#include "shell/app_handle.h"

namespace varnel::shell {

inline constexpr std::string_view kMainWindow = "main";

// "settings" shows and focuses window "main"; "quit" ends the program with status 0.
void handle_tray_menu_event(const AppHandle& app, std::string_view id);

// A close request of the window is refused and the window hidden instead.
void hide_window_on_close(Window& window, WindowEvent& event);

// `payload`: a JSON array of absolute URLs. A URL whose path ends in "settings"
// shows and focuses window "main"; every URL is logged. A payload that is not such
// an array is dropped whole, without a log.
void handle_deep_link_urls(const AppHandle& app, std::string_view payload);

// Whether a URL path asks for the settings window.
bool path_asks_for_settings(std::string_view path);

}  // namespace varnel::shell

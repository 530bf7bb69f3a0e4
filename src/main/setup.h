#pragma once
// The set-up hook: creates the application state and puts the shell together
// around it (tray icon, global shortcuts, managed state, deep links, the settings
// window hidden with close-to-hide). Runs once, on the main thread, before the
// event loop delivers anything.
#include <expected>
#include <memory>

#include "base/error.h"
#include "main/app.h"

namespace varnel::main {

inline constexpr std::string_view kTrayTooltip = "Varnel - Clipboard Transformer";

std::expected<void, shell::SetupError> setup_app(const shell::AppHandle& app);

// AppCore::create behind one shared handle, with its log lines.
Result<std::shared_ptr<app_core::AppCore>> init_app_state();

// The tray icon and its menu ("Settings...", a separator, "Quit Varnel").
platform::ServiceResult<void> create_tray(const shell::AppHandle& app);

// One global shortcut per hotkey binding, in canonical form; failures are logged.
void register_hotkeys(const shell::AppHandle& app, const std::shared_ptr<app_core::AppCore>& core);

}  // namespace varnel::main

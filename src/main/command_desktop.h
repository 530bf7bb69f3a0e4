#pragma once
// The desktop of the tray program as the commands reach it (commands::Desktop),
// over the application's platform services and windows, and the command context
// that the settings window's bridge and the invoke tool route calls with.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "commands/desktop.h"
#include "commands/dispatcher.h"
#include "main/app.h"

namespace varnel::main {

class AppDesktop final : public commands::Desktop {
public:
    // The handle keeps the application's parts alive: whoever owns the desktop must
    // drop it before the application goes (App's destructor clears the parts).
    explicit AppDesktop(shell::AppHandle app) : app_(std::move(app)) {}

    commands::ServiceResult<std::string> read_clipboard_text() override;
    commands::ServiceResult<void> write_clipboard_text(std::string_view text) override;
    commands::ServiceResult<void> send_paste_keys() override;
    commands::DesktopWindow* window(std::string_view label) override;
    commands::ServiceResult<void> check_shortcut(std::string_view canonical) override;
    commands::ServiceResult<void> register_hotkey(std::string_view canonical, std::string transform_id) override;
    commands::ServiceResult<void> unregister_hotkey(std::string_view canonical) override;

private:
    shell::AppHandle app_;
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<commands::DesktopWindow>, std::less<>> windows_;
};

// The managed state, a AppDesktop over `app` and the application's task runner.
// Call after set-up has handed over the state.
commands::CommandContext command_context(const shell::AppHandle& app);

}  // namespace varnel::main

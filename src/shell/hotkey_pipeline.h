#pragma once
// The hotkey pipeline: a pressed global shortcut runs its transform on the clipboard's
// text in a task of its own, writes the output back, notifies the outcome and
// pastes when auto-paste is on. Every failure is logged and notified inside; none
// reaches the shortcut service.
#include <memory>
#include <string>
#include <string_view>

#include "platform/global_shortcuts.h"
#include "shell/app_handle.h"

namespace varnel::shell {

inline constexpr std::size_t kPreviewChars = 200;

// The shortcut callback of one registered shortcut: holds its own copies of the
// handle, the transform id and one count of the state.
platform::ShortcutHandler make_hotkey_handler(AppHandle app, std::string transform_id,
                                              std::shared_ptr<app_core::AppCore> core);

// Key-up does nothing; key-down starts one task with copies of the three and
// returns at once.
void on_hotkey_event(const AppHandle& app, const std::string& transform_id,
                     const std::shared_ptr<app_core::AppCore>& core, platform::ShortcutState state);

// The body of the task of one press.
void run_hotkey_task(AppHandle app, std::shared_ptr<app_core::AppCore> core, std::string transform_id);

void handle_hotkey_transform(const AppHandle& app, app_core::AppCore& core, std::string_view transform_id);

// Returns without waiting for the notification server; a failure to show is only
// logged, when it is known.
void show_notification(const AppHandle& app, std::string_view title, std::string_view body);

// The first 200 characters of the text (all of it when shorter), cut between characters.
std::string_view output_preview(std::string_view text);

// Ctrl+V after the hotkey: at least 50 ms later, once the hotkey's keys are up,
// and only as Ctrl+V: not sent while another modifier stays down.
void simulate_paste(const AppHandle& app);

}  // namespace varnel::shell

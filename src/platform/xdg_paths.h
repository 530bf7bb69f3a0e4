#pragma once
// The per-user folders of the XDG base directory rules.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/service_result.h"

namespace varnel::platform {

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
ServiceResult<std::filesystem::path> config_home();
// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share.
ServiceResult<std::filesystem::path> data_home();
// The configuration folder of the program: config_home() / "Varnel".
ServiceResult<std::filesystem::path> varnel_config_dir();

// A folder only this user can reach, for the program's sockets and lock files. It
// is the same whatever the environment holds, so that every start of the program
// finds the others: /run/user/<uid>/varnel when the login session's runtime
// folder exists (the one XDG_RUNTIME_DIR names in a session, which a start from
// another shell may lack), else /tmp/varnel-<uid>.
ServiceResult<std::filesystem::path> private_runtime_dir();

// The folder of the running instance on this X display ($DISPLAY): a folder of
// private_runtime_dir() named after the display. The tray, the clipboard and the
// global shortcuts belong to one display, so each display has its own instance.
ServiceResult<std::filesystem::path> instance_runtime_dir();

// Creates `dir` with mode 0700 when it is missing, and refuses it when it is a
// link or no folder, belongs to another user or is open to others.
ServiceResult<void> ensure_private_dir(const std::filesystem::path& dir);

// The display's part of a folder name: "display-0" for ":0" and ":0.1",
// "display-host-10" for "host:10.0"; characters other than letters, digits, "." and
// "-" become "_".
std::string display_folder_name(std::string_view display);

// The running program's own file (/proc/self/exe).
ServiceResult<std::filesystem::path> current_executable();

}  // namespace varnel::platform

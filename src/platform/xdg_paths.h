#pragma once
// The per-user folders of the XDG base directory rules.
#include <filesystem>

#include "platform/service_result.h"

namespace varnel::platform {

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
ServiceResult<std::filesystem::path> config_home();
// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share.
ServiceResult<std::filesystem::path> data_home();
// The configuration folder of the program: config_home() / "Varnel".
ServiceResult<std::filesystem::path> varnel_config_dir();

// A folder only this user can reach, for the program's sockets and lock files:
// $XDG_RUNTIME_DIR/varnel, else /tmp/varnel-<uid>. It is created with mode 0700,
// and refused when it exists but is a link, belongs to another user or is open to
// others.
ServiceResult<std::filesystem::path> private_runtime_dir();

// The running program's own file (/proc/self/exe).
ServiceResult<std::filesystem::path> current_executable();

}  // namespace varnel::platform

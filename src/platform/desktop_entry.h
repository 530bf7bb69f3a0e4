#pragma once
// Helpers for the freedesktop desktop-entry and mimeapps.list formats.
#include <string>
#include <string_view>

#include "platform/service_result.h"

namespace varnel::platform {

// One argument of an Exec key, written so that the launcher passes it unchanged
// (spaces, quotes, "$", "%" and backslashes included): plain when it holds none of
// the characters the desktop-entry rules reserve, else quoted and escaped. Control
// characters cannot be written and are refused.
ServiceResult<std::string> desktop_exec_argument(std::string_view argument);

// The mimeapps.list text with `desktop_id` as the default application for `mime`
// under [Default Applications]; every other line is kept.
std::string with_default_application(std::string_view mimeapps, std::string_view mime, std::string_view desktop_id);

}  // namespace varnel::platform

#pragma once
// The settings window's grants for the desktop services' own commands (the names
// "plugin:" + service + "|" + command): the one capability of window "main",
// resolved into the table of the commands it allows. Varnel's own commands need
// no grant.
#include <span>
#include <string>
#include <string_view>

namespace varnel::shell {

// Every allowed name, in full ("plugin:autostart|enable"), sorted.
std::span<const std::string_view> granted_commands();

// Exact, case-sensitive membership in the table.
bool is_granted(std::string_view command);

// "Command " + command + " not allowed by ACL".
std::string not_allowed_text(std::string_view command);

}  // namespace varnel::shell

#pragma once
// What stands in front of the dispatcher for every call of the settings window:
// names that start with "plugin:" go to the desktop services' own commands (the
// web host's half, with its per-window grants); every other name goes to the
// dispatcher, and a name it does not know is refused with "Command <name> not
// found". Every call gets exactly one answer.
#include <functional>

#include "commands/dispatcher.h"

namespace varnel::commands {

inline constexpr std::string_view kPluginCommandPrefix = "plugin:";

class CommandRouter {
public:
    // Takes a "plugin:" call: checks the calling window's grant and answers it,
    // returning true; false leaves the call to the dispatcher.
    using PluginCommands = std::function<bool(Invocation&)>;

    explicit CommandRouter(CommandContext context, PluginCommands plugin_commands = {})
        : context_(std::move(context)), plugin_commands_(std::move(plugin_commands)) {}

    // Never blocks: async commands answer later, from their task.
    void route(Invocation invocation) const;

    const CommandContext& context() const { return context_; }

private:
    CommandContext context_;
    PluginCommands plugin_commands_;
};

std::string not_found_text(std::string_view command);

}  // namespace varnel::commands

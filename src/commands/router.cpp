/*
 * Offers a call to the prefix handler, then to the dispatcher, and answers with an error when
 * neither takes it.
 */
#include "commands/router.h"

namespace varnel::commands {

std::string not_found_text(std::string_view command) { return "Command " + std::string(command) + " not found"; }

void CommandRouter::route(Invocation invocation) const {
    // The handler is tested first because calling an empty std::function throws.
    if (plugin_commands_ && invocation.command.starts_with(kPluginCommandPrefix) && plugin_commands_(invocation)) {
        return;
    }
    if (invoke_dispatch(context_, invocation)) return;
    invocation.responder.send(Answer::error(not_found_text(invocation.command)));
}

}  // namespace varnel::commands

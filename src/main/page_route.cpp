/*
 * Turns a page call, a command name with its arguments as JSON text, into an Invocation and
 * carries the reply back as an ok flag and a text. make_page_route parses the arguments and builds
 * the router, which is given take_plugin_command as its hook for plugin calls. That hook answers
 * on the calling thread or posts a task; both ways reply through the Invocation's responder.
 */
#include "main/page_route.h"

#include <exception>
#include <memory>

#include "commands/router.h"
#include "config/paths.h"
#include "formats/json_parse.h"
#include "main/command_desktop.h"
#include "shell/desktop_service_commands.h"

namespace varnel::main {

namespace {

commands::Answer answer_of(shell::ServiceAnswer result) { return commands::Answer{result.ok, std::move(result.text)}; }

shell::DesktopServices plugin_services(const shell::AppHandle& app) {
    shell::DesktopServices services{&app.start_at_login(), &app.clipboard(), &app.url_opener()};
    // A directory that cannot be found leaves its field as constructed. The pointers above stay
    // owned by the app.
    if (auto dir = config::config_dir()) services.config_dir = *dir;
    if (auto home = config::home_dir()) services.home_dir = *home;
    return services;
}

// Takes every "plugin:" call: refused or unserved names are answered at once, the
// rest on a task, since their services may block (files, the clipboard's
// main-thread round trip).
bool take_plugin_command(const shell::AppHandle& app, commands::Invocation& call) {
    if (shell::answers_without_services(call.command)) {
        call.responder.send(answer_of(shell::run_desktop_service_command(call.window, call.command, call.args, {})));
        return true;
    }
    // The call moves into shared ownership so that it lasts until the task has run; `call` must
    // not be read after this.
    auto owned = std::make_shared<commands::Invocation>(std::move(call));
    app.tasks().post([app, owned] {
        try {
            owned->responder.send(
                answer_of(shell::run_desktop_service_command(owned->window, owned->command, owned->args, plugin_services(app))));
        } catch (const std::exception&) {
            // An exception must still produce an answer, or the page would get no reply to this
            // call.
            owned->responder.send(commands::Answer::error("Command " + owned->command + " failed unexpectedly"));
        }
    });
    return true;
}

}  // namespace

BridgeRoute make_page_route(const shell::AppHandle& app, std::string window_label) {
    auto router = std::make_shared<commands::CommandRouter>(
        command_context(app), [app](commands::Invocation& call) { return take_plugin_command(app, call); });
    return [router, window = std::move(window_label)](std::string command, std::string args_json,
                                                      BridgeAnswer answer) {
        // Arguments that do not parse are answered here and never reach the router. The message
        // needs `command`, which is moved away only below.
        auto args = formats::json::parse(args_json);
        if (!args) {
            answer(false, "invalid args for command `" + command + "`: " + args.error());
            return;
        }
        router->route(commands::Invocation(
            std::move(command), std::move(*args),
            [answer = std::move(answer)](commands::Answer result) { answer(result.ok, std::move(result.text)); },
            window));
    };
}

}  // namespace varnel::main

#include "main/page_route.h"

#include <exception>

#include "main/plugin_commands.h"

namespace varnel::main {

namespace {

void answer_plugin_command(const AppHandle& app, const std::string& window, std::string command, nlohmann::json args,
                           BridgeAnswer answer) {
    if (answers_without_services(command)) {
        auto result = run_plugin_command(window, command, args, {});
        answer(result.ok, std::move(result.text));
        return;
    }
    // The services may block (files, the clipboard's main-thread round trip).
    app.tasks().post([app, window, command = std::move(command), args = std::move(args), answer = std::move(answer)] {
        PluginAnswer result;
        try {
            result = run_plugin_command(window, command, args, {&app.start_at_login(), &app.clipboard()});
        } catch (const std::exception& e) {
            result = {false, std::string("Command ") + command + " failed: " + e.what()};
        }
        answer(result.ok, std::move(result.text));
    });
}

}  // namespace

BridgeRoute make_page_route(const AppHandle& app, std::string window_label) {
    return [app, window = std::move(window_label)](std::string command, nlohmann::json args, BridgeAnswer answer) {
        if (command.starts_with("plugin:")) {
            answer_plugin_command(app, window, std::move(command), std::move(args), std::move(answer));
            return;
        }
        answer(false, "Command " + command + " not found");
    };
}

}  // namespace varnel::main

/*
 * Answers the "plugin:" commands in two steps: the check of window and grant, then a switch over
 * the kind that served() finds for the name. Results leave as a PluginAnswer, JSON text on success
 * and plain text on error. answers_without_services reads the same grants and the same name table
 * to tell a caller beforehand whether an empty PluginServices will do, so a new command goes into
 * served() and, if it needs no service, into that function too.
 */
#include "main/plugin_commands.h"

#include "main/grants.h"

namespace varnel::main {

namespace {

constexpr std::string_view kGrantedWindow = "main";

PluginAnswer value(const nlohmann::json& json) {
    // Compact JSON. Bytes that are not valid UTF-8 become replacement characters instead of making
    // dump throw.
    return {true, json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}
PluginAnswer error(std::string text) { return {false, std::move(text)}; }
// A call with no result of its own answers the JSON text null on success.
PluginAnswer null_or(const platform::ServiceResult<void>& result) {
    return result ? value(nullptr) : error(result.error());
}

enum class Served { AutostartIsEnabled, AutostartEnable, AutostartDisable, ReadText, WriteText, AppName, AppVersion, None };

Served served(std::string_view command) {
    if (command == "plugin:autostart|is_enabled") return Served::AutostartIsEnabled;
    if (command == "plugin:autostart|enable") return Served::AutostartEnable;
    if (command == "plugin:autostart|disable") return Served::AutostartDisable;
    if (command == "plugin:clipboard-manager|read_text") return Served::ReadText;
    if (command == "plugin:clipboard-manager|write_text") return Served::WriteText;
    if (command == "plugin:app|name") return Served::AppName;
    if (command == "plugin:app|version") return Served::AppVersion;
    return Served::None;
}

std::string not_found(std::string_view command) { return "Command " + std::string(command) + " not found"; }

}  // namespace

bool answers_without_services(std::string_view command) {
    // A refusal touches no service, so a name without a grant counts as answerable at once.
    if (!is_granted(command)) return true;
    auto kind = served(command);
    return kind == Served::None || kind == Served::AppName || kind == Served::AppVersion;
}

PluginAnswer run_plugin_command(std::string_view window_label, std::string_view command, const nlohmann::json& args,
                                const PluginServices& services) {
    // The grants name window "main" and nothing else.
    if (window_label != kGrantedWindow || !is_granted(command)) return error(not_allowed_text(command));
    switch (served(command)) {
        case Served::AutostartIsEnabled: {
            // A missing service leaves the switch and ends in the same "not found" answer as an
            // unknown name.
            if (!services.start_at_login) break;
            auto enabled = services.start_at_login->is_enabled();
            return enabled ? value(*enabled) : error(enabled.error());
        }
        case Served::AutostartEnable:
            if (!services.start_at_login) break;
            return null_or(services.start_at_login->enable());
        case Served::AutostartDisable:
            if (!services.start_at_login) break;
            return null_or(services.start_at_login->disable());
        case Served::ReadText: {
            if (!services.clipboard) break;
            auto text = services.clipboard->read_text();
            return text ? value(*text) : error(text.error());
        }
        case Served::WriteText: {
            if (!services.clipboard) break;
            // Arguments that are not an object, such as [1], are treated like a missing field;
            // {"text": 5} has the field but fails the string check. Both get the error below, and
            // the clipboard is left as it was.
            auto text = args.is_object() ? args.find("text") : args.end();
            if (text == args.end() || !text->is_string()) {
                return error("invalid args `text` for command `write_text`: expected a string");
            }
            return null_or(services.clipboard->write_text(text->get<std::string>()));
        }
        case Served::AppName: return value("Varnel");
        case Served::AppVersion: return value(VARNEL_VERSION);
        case Served::None: break;
    }
    return error(not_found(command));
}

}  // namespace varnel::main

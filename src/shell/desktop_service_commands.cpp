/*
 * Answers the desktop-service commands of a window. A request first passes the window and grant
 * check, then its name is mapped to a `Served` kind, and the switch calls the matching service or
 * helper. The outcome is a `ServiceAnswer`: on success the flag is true and the text is JSON, on
 * failure the flag is false and the text is a plain message.
 */
#include "shell/desktop_service_commands.h"

#include <string>

#include "shell/grants.h"

namespace varnel::shell {

namespace {

constexpr std::string_view kGrantedWindow = "main";

// Text such as clipboard contents may hold invalid UTF-8; `replace` writes U+FFFD for it, where
// the default handler would throw.
ServiceAnswer value(const nlohmann::json& json) {
    return {true, json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}
ServiceAnswer error(std::string text) { return {false, std::move(text)}; }
// Success without a value becomes the JSON text `null`, so a successful answer can be parsed like
// the others.
ServiceAnswer null_or(const platform::ServiceResult<void>& result) {
    return result ? value(nullptr) : error(result.error());
}

enum class Served {
    AutostartIsEnabled,
    AutostartEnable,
    AutostartDisable,
    ReadText,
    WriteText,
    AppName,
    AppVersion,
    ResolveDirectory,
    ShellOpen,
    None
};

Served served(std::string_view command) {
    if (command == "plugin:autostart|is_enabled") return Served::AutostartIsEnabled;
    if (command == "plugin:autostart|enable") return Served::AutostartEnable;
    if (command == "plugin:autostart|disable") return Served::AutostartDisable;
    if (command == "plugin:clipboard-manager|read_text") return Served::ReadText;
    if (command == "plugin:clipboard-manager|write_text") return Served::WriteText;
    if (command == "plugin:app|name") return Served::AppName;
    if (command == "plugin:app|version") return Served::AppVersion;
    if (command == "plugin:path|resolve_directory") return Served::ResolveDirectory;
    if (command == "plugin:shell|open") return Served::ShellOpen;
    // A granted command can still end here; it is then answered as not found, not as not allowed.
    return Served::None;
}

// The string argument `name`, or nullopt.
std::optional<std::string> string_arg(const nlohmann::json& args, const char* name) {
    // Arguments that are not an object count as missing, so the caller gets the same message as
    // for a value of the wrong type.
    auto it = args.is_object() ? args.find(name) : args.end();
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::filesystem::path> plugins_dir(const DesktopServices& services) {
    if (!services.config_dir) return std::nullopt;
    return *services.config_dir / "plugins";
}

ServiceAnswer resolve_directory(const nlohmann::json& args, const DesktopServices& services) {
    auto name = string_arg(args, "directory");
    if (!name) return error("invalid args `directory` for command `resolve_directory`: expected a string");
    std::optional<std::filesystem::path> folder;
    if (*name == "config") {
        folder = services.config_dir;
    } else if (*name == "plugins") {
        folder = plugins_dir(services);
    } else if (*name == "home") {
        folder = services.home_dir;
    } else {
        return error("unknown directory: expected config, plugins or home");
    }
    if (!folder) return error("the " + *name + " folder cannot be found");
    // `/data/conf//` becomes `/data/conf`; the size test keeps a bare `/` from turning into an
    // empty string.
    std::string text = folder->string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return value(text);
}

// The folder a file: URL names, when it is exactly one the page may open.
std::optional<std::filesystem::path> openable_folder(const std::filesystem::path& named,
                                                     const DesktopServices& services) {
    std::string text = named.string();
    // One trailing slash is forgiven, then the whole text must be equal: with the folder
    // `/data/conf`, `/data/conf/` matches and `/data/conf/logs` does not.
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    for (const auto& folder : {services.config_dir, plugins_dir(services)}) {
        if (folder && folder->string() == text) return folder;
    }
    return std::nullopt;
}

// Needs a non-null `url_opener`, which the switch checks before the call. A file URL is held to
// the two folders; a target that local_path_of_file_url does not resolve goes to the opener
// unchanged.
ServiceAnswer shell_open(const nlohmann::json& args, const DesktopServices& services) {
    auto target = string_arg(args, "path");
    if (!target) return error("invalid args `path` for command `open`: expected a string");
    if (auto named = platform::local_path_of_file_url(*target)) {
        auto folder = openable_folder(*named, services);
        if (!folder) return error("only the configuration folder and its plugins folder are opened");
        // A fresh install has neither yet; the user asked to see them.
        std::error_code ignored;
        // A failed creation is not reported here; the opener's result decides the answer.
        std::filesystem::create_directories(*folder, ignored);
        return null_or(services.url_opener->open_folder(*folder));
    }
    return null_or(services.url_opener->open(*target));
}

std::string not_found(std::string_view command) { return "Command " + std::string(command) + " not found"; }

}  // namespace

// True when the answer takes nothing from `DesktopServices`: a refusal, an unknown name or a
// constant. It judges the command alone, not the window. Keep it in step with the switch below: a
// kind listed here must not start to read a service.
bool answers_without_services(std::string_view command) {
    if (!is_granted(command)) return true;
    auto kind = served(command);
    return kind == Served::None || kind == Served::AppName || kind == Served::AppVersion;
}

ServiceAnswer run_desktop_service_command(std::string_view window_label, std::string_view command, const nlohmann::json& args,
                                const DesktopServices& services) {
    // The grants name window "main" and nothing else.
    if (window_label != kGrantedWindow || !is_granted(command)) return error(not_allowed_text(command));
    switch (served(command)) {
        case Served::AutostartIsEnabled: {
            // A null service leaves the switch and ends in the not-found answer, just like an
            // unknown command; the other cases that need a service do the same.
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
            // An empty string passes and is written; a missing or non-string `text` is refused
            // before the clipboard is touched.
            auto text = args.is_object() ? args.find("text") : args.end();
            if (text == args.end() || !text->is_string()) {
                return error("invalid args `text` for command `write_text`: expected a string");
            }
            return null_or(services.clipboard->write_text(text->get<std::string>()));
        }
        case Served::AppName: return value("Varnel");
        case Served::AppVersion: return value(VARNEL_VERSION);
        case Served::ResolveDirectory: return resolve_directory(args, services);
        case Served::ShellOpen:
            if (!services.url_opener) break;
            return shell_open(args, services);
        case Served::None: break;
    }
    return error(not_found(command));
}

}  // namespace varnel::shell

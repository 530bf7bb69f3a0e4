// invoke: calls the settings page's commands from the shell. Reads JSON lines
// {"cmd": NAME, "args": VALUE} from standard input and writes one JSON line per
// call, in input order: {"ok":true,"value":...} or {"ok":false,"error":"..."}.
// The application state is the real one on $XDG_CONFIG_HOME/Varnel, built as
// start-up builds it, and calls go through the same router and dispatcher as the
// page's. Each call is answered before the next line is read, so a script's calls
// see each other's effects. A developer tool: never installed, no network port.
//
// The desktop commands reach the real desktop when DISPLAY names one that opens:
// a Qt event loop then owns the main thread (the clipboard and windows live
// there) and the calls are read on a thread of their own. Without a display those
// commands answer why there is no desktop.
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <QApplication>

#include "backends/dbus_notifier.h"
#include "backends/qt_clipboard.h"
#include "backends/x11_global_shortcuts.h"
#include "backends/xtest_key_injector.h"
#include "base/logging.h"
#include "commands/router.h"
#include "formats/json_parse.h"
#include "main/command_desktop.h"
#include "main/display.h"
#include "main/setup.h"
#include "platform/main_thread.h"

using namespace varnel;

namespace {

std::string error_line(std::string_view text) {
    return "{\"ok\":false,\"error\":" +
           nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "}";
}

std::string answer_line(const commands::Answer& answer) {
    if (!answer.ok) return error_line(answer.text);
    return "{\"ok\":true,\"value\":" + answer.text + "}";
}

bool is_blank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

// One input line: parsed, routed, waited for.
std::string call_line(const commands::CommandRouter& router, std::string_view line) {
    auto parsed = formats::json::parse(line);
    if (!parsed) return error_line("Invalid JSON: " + parsed.error());
    auto cmd = parsed->find("cmd");
    if (!parsed->is_object() || cmd == parsed->end() || !cmd->is_string()) {
        return error_line(R"(A call is an object {"cmd": NAME, "args": VALUE} whose "cmd" is a string)");
    }
    auto args = parsed->find("args");
    // Like the page's invoke(cmd), a call without arguments sends an empty object.
    nlohmann::json arguments = args == parsed->end() ? nlohmann::json::object() : std::move(*args);

    auto answered = std::make_shared<std::promise<commands::Answer>>();
    auto answer = answered->get_future();
    router.route(commands::Invocation(cmd->get<std::string>(), std::move(arguments),
                                      [answered](commands::Answer a) { answered->set_value(std::move(a)); }));
    return answer_line(answer.get());
}

void run_session(const commands::CommandRouter& router) {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (is_blank(line)) continue;
        std::string out = call_line(router, line);
        out.push_back('\n');
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
    }
}

int usage() {
    std::fputs("usage: invoke < calls.jsonl   (one {\"cmd\": NAME, \"args\": VALUE} per line)\n", stderr);
    return 2;
}

// The desktop services of the tray program that the commands use, on a Qt
// application of the tool's own. Fails when the shortcut service cannot start.
platform::ServiceResult<std::shared_ptr<shell::AppContext>> desktop_context(
    std::shared_ptr<app_core::AppCore> core) {
    auto context = std::make_shared<shell::AppContext>();
    auto shortcuts = platform::X11GlobalShortcuts::open(platform::post_to_main_thread);
    if (!shortcuts) return std::unexpected(shortcuts.error());
    context->services.global_shortcuts = std::move(*shortcuts);
    context->services.clipboard = std::make_unique<platform::QtClipboard>();
    context->services.notifier = std::make_unique<platform::DBusNotifier>();
    context->services.key_injector = std::make_unique<platform::XTestKeyInjector>();
    context->managed_state = std::move(core);
    return context;
}

int run_with_display(int& argc, char** argv, std::shared_ptr<app_core::AppCore> core) {
    QApplication qt(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    auto context = desktop_context(core);
    if (!context) {
        log::warn("varnel", "The desktop services are unavailable: {}", context.error());
        commands::CommandRouter router(
            {std::move(core), std::make_shared<commands::UnavailableDesktop>("no desktop: " + context.error())});
        run_session(router);
        return 0;
    }
    int status = 0;
    {
        commands::CommandRouter router(main::command_context(shell::AppHandle(*context)));
        std::thread reader([&router] {
            run_session(router);
            platform::post_to_main_thread([] { QCoreApplication::quit(); });
        });
        status = QApplication::exec();
        reader.join();
    }
    // The shortcut handlers hold handles of the context: drop the services first.
    (*context)->managed_state.reset();
    (*context)->services = shell::Services{};
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) return usage();
    // Quiet by default, as run-transform: start-up's info records are not answers.
    const char* filter = std::getenv("VARNEL_LOG");
    log::init(filter ? filter : "warn", log::parse_color_mode(std::getenv("VARNEL_LOG_STYLE")));
    std::ios::sync_with_stdio(false);

    auto core = main::init_app_state();
    if (!core) {
        std::fprintf(stderr, "Failed to initialize app state: %s\n", core.error().debug().c_str());
        return 1;
    }
    std::string no_desktop = "DISPLAY is not set";
    if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != '\0') {
        auto opened = main::check_display();
        if (opened) return run_with_display(argc, argv, std::move(*core));
        log::warn("varnel", "The desktop services are unavailable: {}", opened.error());
        no_desktop = opened.error();
    }
    commands::CommandRouter router(
        {std::move(*core), std::make_shared<commands::UnavailableDesktop>("no desktop: " + no_desktop)});
    run_session(router);
    return 0;
}

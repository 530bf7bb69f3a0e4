/*
 * Starts the program and turns each way a start can end into an exit status. Logging and signal
 * handling come first, then the services are registered, the descriptor is built on its own
 * thread, and the builder creates the application from both. The deep-link service also settles
 * whether this is the first instance: a second one hands its links over and ends with status 0.
 * Otherwise the event loop runs, and the services are closed before the status is returned.
 */
#include "main/entry.h"

#include <cstdio>
#include <string>
#include <vector>

#include "backends/dbus_notifier.h"
#include "backends/desktop_url_opener.h"
#include "backends/local_deep_links.h"
#include "backends/qt_clipboard.h"
#include "backends/x11_global_shortcuts.h"
#include "base/lines.h"
#include "base/logging.h"
#include "base/version.h"
#include "main/app.h"
#include "main/qt_messages.h"
#include "main/quit_signals.h"
#include "main/setup.h"
#include "platform/json_window_state_store.h"
#include "platform/main_thread.h"
#include "platform/xdg_autostart.h"
#include "platform/xdg_deep_link_registration.h"
#include "platform/xdg_paths.h"
#include "shell/descriptor_thread.h"

namespace varnel::main {

namespace {

constexpr std::string_view kLogTarget = "varnel";
// The same status that App::run returns when the set-up hook fails.
constexpr int kFatalStatus = 101;

// Deep links when the running-instance socket could not be set up: none arrive.
class NoDeepLinks final : public platform::DeepLinkSource {
public:
    // The handler is dropped, so code that listens for links needs no special case when there is
    // no socket.
    void listen(platform::DeepLinkHandler) override {}
};

// Picks the arguments that begin with a declared scheme and its colon, in their given order. With
// the scheme \"varnel\", \"VARNEL:open\" is kept and a plain \"varnel\" is not.
std::vector<std::string> deep_link_args(const std::vector<std::string>& args, const std::vector<std::string>& schemes) {
    std::vector<std::string> urls;
    for (const auto& arg : args) {
        for (const auto& scheme : schemes) {
            if (base::lines::starts_with_ignoring_ascii_case(arg, scheme + ":")) {
                urls.push_back(arg);
                // One match is enough; going on could add the same argument twice if two schemes
                // matched it.
                break;
            }
        }
    }
    return urls;
}

// Claims the running-instance role for this process, or passes its links to the instance that
// already holds it. Failing to find the runtime directory or to make the claim does not stop the
// program: it starts without deep links, and then also without the single-instance check.
platform::ServiceResult<shell::ServiceInit> init_deep_links(shell::ServiceEnv& env) {
    auto urls = deep_link_args(env.args, shell::deep_link_schemes(env.descriptor));
    auto fall_back = [&](const std::string& error) {
        log::warn(kLogTarget, "Deep links are unavailable: {}", error);
        env.services.deep_links = std::make_unique<NoDeepLinks>();
        return shell::ServiceInit::Ready;
    };
    auto runtime_dir = platform::instance_runtime_dir();
    if (!runtime_dir) return fall_back(runtime_dir.error());
    // Noted before the links are moved into the claim, since the vector can't be relied on
    // afterwards.
    bool has_links = !urls.empty();
    auto claim = platform::LocalDeepLinks::claim(*runtime_dir, std::move(urls));
    if (!claim) return fall_back(claim.error());
    if (auto* second = std::get_if<platform::LocalDeepLinks::SecondInstance>(&*claim)) {
        if (second->undelivered && has_links) {
            log::warn(kLogTarget, "Varnel is already running, but did not take this start's links: {}", *second->undelivered);
        } else if (has_links) {
            log::info(kLogTarget, "Varnel is already running; handed this start's links to it");
        } else {
            log::info(kLogTarget, "Varnel is already running");
        }
        // Makes the builder stop at this service and answer AlreadyRunning, so later services are
        // not created and no window opens. This holds even when the links were not delivered.
        return shell::ServiceInit::HandedOver;
    }
    // Only the instance that holds the claim gets this far, so a second start does not register
    // the handler. A failed registration is logged and the program goes on.
    env.services.deep_links = std::move(std::get<std::unique_ptr<platform::LocalDeepLinks>>(*claim));
    // The desktop hands "varnel:" URLs to this program from now on.
    if (auto registered = platform::register_deep_link_handler_for_current_user(); !registered) {
        log::warn(kLogTarget, "Failed to register the deep-link handler: {}", registered.error());
    }
    return shell::ServiceInit::Ready;
}

// The builder runs these in the order written. The four before \"deep-link\" are therefore created
// even in a second start, and are dropped again once it hands over.
void register_services(AppBuilder& builder) {
    builder
        .service("shell",
                 [](shell::ServiceEnv& env) -> platform::ServiceResult<shell::ServiceInit> {
                     env.services.url_opener = std::make_unique<platform::DesktopUrlOpener>();
                     return shell::ServiceInit::Ready;
                 })
        .service("global-shortcut",
                 [](shell::ServiceEnv& env) -> platform::ServiceResult<shell::ServiceInit> {
                     // Shortcut handlers run on the event loop, as the hotkey pipeline expects.
                     auto shortcuts = platform::X11GlobalShortcuts::open(platform::post_to_main_thread);
                     // An error here ends the whole start, unlike one in the deep-link service.
                     // The builder puts the service name in front, as in service
                     // \"global-shortcut\": followed by the reason, and run_varnel prints it and
                     // returns 101.
                     if (!shortcuts) return std::unexpected(shortcuts.error());
                     env.services.global_shortcuts = std::move(*shortcuts);
                     return shell::ServiceInit::Ready;
                 })
        .service("clipboard-manager",
                 [](shell::ServiceEnv& env) -> platform::ServiceResult<shell::ServiceInit> {
                     env.services.clipboard = std::make_unique<platform::QtClipboard>();
                     return shell::ServiceInit::Ready;
                 })
        .service("notification",
                 [](shell::ServiceEnv& env) -> platform::ServiceResult<shell::ServiceInit> {
                     env.services.notifier = std::make_unique<platform::DBusNotifier>();
                     return shell::ServiceInit::Ready;
                 })
        .service("deep-link", init_deep_links)
        .service("autostart",
                 [](shell::ServiceEnv& env) -> platform::ServiceResult<shell::ServiceInit> {
                     auto autostart = platform::XdgAutostart::for_current_user();
                     if (!autostart) return std::unexpected(autostart.error());
                     env.services.start_at_login = std::make_unique<platform::XdgAutostart>(std::move(*autostart));
                     return shell::ServiceInit::Ready;
                 })
        .service("window-state", [](shell::ServiceEnv& env) -> platform::ServiceResult<shell::ServiceInit> {
            auto store = platform::JsonWindowStateStore::for_current_user();
            if (!store) return std::unexpected(store.error());
            env.services.window_state = std::move(*store);
            return shell::ServiceInit::Ready;
        });
}

}  // namespace

int run_varnel(int& argc, char** argv) {
    log::init_from_env();
    // Set before the builder creates the Qt application, so that messages from its construction
    // are routed as well.
    route_qt_messages_to_log();
    log::info(kLogTarget, "Starting Varnel v{}", kVersion);
    install_quit_signal_handlers();

    AppBuilder builder;
    register_services(builder);
    builder.setup(setup_app);

    // The descriptor's thread can fail in two ways, by not starting or by panicking; both are told
    // on stderr before any service exists. Past these two checks the variant is taken to hold the
    // descriptor.
    auto descriptor = shell::build_descriptor_on_thread(shell::descriptor_thread_body);
    if (auto* failed = std::get_if<shell::ThreadStartFailed>(&descriptor)) {
        std::fprintf(stderr, "fatal: unable to create thread with 8MiB stack: %s\n", failed->error.c_str());
        return kFatalStatus;
    }
    if (std::holds_alternative<shell::DescriptorPanicked>(descriptor)) {
        std::fprintf(stderr, "The generated application context panicked during creation\n");
        return kFatalStatus;
    }

    auto built = builder.build(std::move(std::get<shell::AppDescriptor>(descriptor)), argc, argv);
    if (!built) {
        std::fprintf(stderr, "fatal: error while building the application: %s\n", built.error().c_str());
        return kFatalStatus;
    }
    // An instance already running is a normal outcome, so the status is 0 and not the fatal one.
    if (std::holds_alternative<AlreadyRunning>(*built)) return 0;
    auto& app = std::get<std::unique_ptr<App>>(*built);
    // The callback keeps its own copy of the handle, which shares the application's context.
    // Quitting goes through the event loop, so App::run still saves the window states before it
    // returns.
    watch_quit_signals([handle = app->handle()](std::string_view signal_name) {
        log::info(kLogTarget, "Received {}; quitting application...", signal_name);
        handle.exit(0);
    });
    // Blocks until the program is asked to exit, or returns early when the set-up hook fails; the
    // services are closed in both cases.
    int status = app->run();
    // The process ends with _Exit right after (main.cpp): the services are closed,
    // the windows and the web engine are left to the exit instead of torn down.
    app->close_services();
    (void)app.release();
    return status;
}

}  // namespace varnel::main

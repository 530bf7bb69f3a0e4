#include "main/entry.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/lines.h"
#include "base/logging.h"
#include "base/version.h"
#include "main/app.h"
#include "main/descriptor_thread.h"
#include "main/qt_messages.h"
#include "main/quit_signals.h"
#include "main/setup.h"
#include "platform/dbus_notifier.h"
#include "platform/desktop_url_opener.h"
#include "platform/json_window_state_store.h"
#include "platform/local_deep_links.h"
#include "platform/main_thread.h"
#include "platform/qt_clipboard.h"
#include "platform/x11_global_shortcuts.h"
#include "platform/xdg_autostart.h"
#include "platform/xdg_deep_link_registration.h"
#include "platform/xdg_paths.h"

namespace varnel::main {

namespace {

constexpr std::string_view kLog = "varnel";
constexpr int kFatalStatus = 101;

// Deep links when the running-instance socket could not be set up: none arrive.
class NoDeepLinks final : public platform::DeepLinkSource {
public:
    void listen(platform::DeepLinkHandler) override {}
};

std::vector<std::string> deep_link_args(const std::vector<std::string>& args, const std::vector<std::string>& schemes) {
    std::vector<std::string> urls;
    for (const auto& arg : args) {
        for (const auto& scheme : schemes) {
            if (base::lines::starts_with_ignoring_ascii_case(arg, scheme + ":")) {
                urls.push_back(arg);
                break;
            }
        }
    }
    return urls;
}

platform::ServiceResult<ServiceInit> init_deep_links(ServiceEnv& env) {
    auto urls = deep_link_args(env.args, deep_link_schemes(env.descriptor));
    auto fall_back = [&](const std::string& error) {
        log::warn(kLog, "Deep links are unavailable: {}", error);
        env.services.deep_links = std::make_unique<NoDeepLinks>();
        return ServiceInit::Ready;
    };
    auto runtime_dir = platform::instance_runtime_dir();
    if (!runtime_dir) return fall_back(runtime_dir.error());
    bool has_links = !urls.empty();
    auto claim = platform::LocalDeepLinks::claim(*runtime_dir, std::move(urls));
    if (!claim) return fall_back(claim.error());
    if (auto* second = std::get_if<platform::LocalDeepLinks::SecondInstance>(&*claim)) {
        if (second->undelivered && has_links) {
            log::warn(kLog, "Varnel is already running, but did not take this start's links: {}", *second->undelivered);
        } else if (has_links) {
            log::info(kLog, "Varnel is already running; handed this start's links to it");
        } else {
            log::info(kLog, "Varnel is already running");
        }
        return ServiceInit::HandedOver;
    }
    env.services.deep_links = std::move(std::get<std::unique_ptr<platform::LocalDeepLinks>>(*claim));
    // The desktop hands "varnel:" URLs to this program from now on.
    if (auto registered = platform::register_deep_link_handler_for_current_user(); !registered) {
        log::warn(kLog, "Failed to register the deep-link handler: {}", registered.error());
    }
    return ServiceInit::Ready;
}

void register_services(AppBuilder& builder) {
    builder
        .service("shell",
                 [](ServiceEnv& env) -> platform::ServiceResult<ServiceInit> {
                     env.services.url_opener = std::make_unique<platform::DesktopUrlOpener>();
                     return ServiceInit::Ready;
                 })
        .service("global-shortcut",
                 [](ServiceEnv& env) -> platform::ServiceResult<ServiceInit> {
                     // Shortcut handlers run on the event loop, as the hotkey road expects.
                     auto shortcuts = platform::X11GlobalShortcuts::open(platform::post_to_main_thread);
                     if (!shortcuts) return std::unexpected(shortcuts.error());
                     env.services.global_shortcuts = std::move(*shortcuts);
                     return ServiceInit::Ready;
                 })
        .service("clipboard-manager",
                 [](ServiceEnv& env) -> platform::ServiceResult<ServiceInit> {
                     env.services.clipboard = std::make_unique<platform::QtClipboard>();
                     return ServiceInit::Ready;
                 })
        .service("notification",
                 [](ServiceEnv& env) -> platform::ServiceResult<ServiceInit> {
                     env.services.notifier = std::make_unique<platform::DBusNotifier>();
                     return ServiceInit::Ready;
                 })
        .service("deep-link", init_deep_links)
        .service("autostart",
                 [](ServiceEnv& env) -> platform::ServiceResult<ServiceInit> {
                     auto autostart = platform::XdgAutostart::for_current_user();
                     if (!autostart) return std::unexpected(autostart.error());
                     env.services.start_at_login = std::make_unique<platform::XdgAutostart>(std::move(*autostart));
                     return ServiceInit::Ready;
                 })
        .service("window-state", [](ServiceEnv& env) -> platform::ServiceResult<ServiceInit> {
            auto store = platform::JsonWindowStateStore::for_current_user();
            if (!store) return std::unexpected(store.error());
            env.services.window_state = std::move(*store);
            return ServiceInit::Ready;
        });
}

}  // namespace

int run_varnel(int& argc, char** argv) {
    log::init_from_env();
    route_qt_messages_to_log();
    log::info(kLog, "Starting Varnel v{}", kVersion);
    install_quit_signal_handlers();

    AppBuilder builder;
    register_services(builder);
    builder.setup(setup_app);

    auto descriptor = build_descriptor_on_thread(descriptor_thread_body);
    if (auto* failed = std::get_if<ThreadStartFailed>(&descriptor)) {
        std::fprintf(stderr, "fatal: unable to create thread with 8MiB stack: %s\n", failed->error.c_str());
        return kFatalStatus;
    }
    if (std::holds_alternative<DescriptorPanicked>(descriptor)) {
        std::fprintf(stderr, "The generated application context panicked during creation\n");
        return kFatalStatus;
    }

    auto built = builder.build(std::move(std::get<AppDescriptor>(descriptor)), argc, argv);
    if (!built) {
        std::fprintf(stderr, "fatal: error while building the application: %s\n", built.error().c_str());
        return kFatalStatus;
    }
    if (std::holds_alternative<AlreadyRunning>(*built)) return 0;
    auto& app = std::get<std::unique_ptr<App>>(*built);
    watch_quit_signals([handle = app->handle()](std::string_view signal_name) {
        log::info(kLog, "Received {}; quitting application...", signal_name);
        handle.exit(0);
    });
    int status = app->run();
    // The process ends with _Exit right after (main.cpp): the services are closed,
    // the windows and the web engine are left to the exit instead of torn down.
    app->close_services();
    (void)app.release();
    return status;
}

}  // namespace varnel::main

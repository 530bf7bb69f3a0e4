#pragma once
// The application layer between Qt and the program's handlers: it builds the Qt
// application and the desktop services in registration order, creates the
// descriptor's windows (hidden), runs the set-up hook once before the event loop
// delivers anything, and then runs the loop until an exit is asked for.
//
// Handlers reach the running application through an AppHandle: a cheap copy of a
// shared pointer to its parts (services, windows, tray, managed state).
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/tasks.h"
#include "main/descriptor.h"
#include "main/tray.h"
#include "main/window.h"
#include "platform/autostart.h"
#include "platform/clipboard.h"
#include "platform/deep_links.h"
#include "platform/global_shortcuts.h"
#include "platform/key_injector.h"
#include "platform/notifier.h"
#include "platform/url_opener.h"
#include "platform/window_state.h"

class QApplication;

namespace varnel::app_core {
class AppCore;
}

namespace varnel::main {

// The registered services; the key injector is the synthetic paste's input
// facility, used beside them.
struct Services {
    std::unique_ptr<platform::UrlOpener> url_opener;
    std::unique_ptr<platform::GlobalShortcuts> global_shortcuts;
    std::unique_ptr<platform::Clipboard> clipboard;
    std::unique_ptr<platform::Notifier> notifier;
    std::unique_ptr<platform::DeepLinkSource> deep_links;
    std::unique_ptr<platform::StartAtLogin> start_at_login;
    std::unique_ptr<platform::WindowStateStore> window_state;
    std::unique_ptr<platform::KeyInjector> key_injector;
};

// The parts of the running application that every handle shares. Filled while the
// application is built and set up, on the main thread, before any handler runs.
struct AppContext {
    Services services;
    base::TaskRunner* tasks = &base::TaskRunner::global();
    std::map<std::string, Window*, std::less<>> windows;
    std::function<void(int)> exit;
    std::unique_ptr<TrayIcon> tray;
    std::shared_ptr<app_core::AppCore> managed_state;
};

class AppHandle {
public:
    explicit AppHandle(std::shared_ptr<AppContext> context) : context_(std::move(context)) {}

    platform::UrlOpener& url_opener() const { return *context_->services.url_opener; }
    platform::GlobalShortcuts& global_shortcuts() const { return *context_->services.global_shortcuts; }
    platform::Clipboard& clipboard() const { return *context_->services.clipboard; }
    platform::Notifier& notifier() const { return *context_->services.notifier; }
    platform::DeepLinkSource& deep_links() const { return *context_->services.deep_links; }
    platform::StartAtLogin& start_at_login() const { return *context_->services.start_at_login; }
    platform::KeyInjector& key_injector() const { return *context_->services.key_injector; }
    base::TaskRunner& tasks() const { return *context_->tasks; }

    // The window with this label, or null.
    Window* get_window(std::string_view label) const;
    // Asks the event loop to end; the process then ends with `code`.
    void exit(int code) const;

    // The application keeps the tray icon alive.
    void set_tray(std::unique_ptr<TrayIcon> tray) const { context_->tray = std::move(tray); }
    TrayIcon* tray() const { return context_->tray.get(); }

    // Managed state: the one shared application state, for the command handlers.
    void manage(std::shared_ptr<app_core::AppCore> state) const { context_->managed_state = std::move(state); }
    const std::shared_ptr<app_core::AppCore>& state() const { return context_->managed_state; }

private:
    std::shared_ptr<AppContext> context_;
};

// What a set-up hook can fail with. AppState errors carry the whole fatal
// message; Hook errors are named as the hook's failure.
struct SetupError {
    enum class Kind { AppState, Hook };
    Kind kind;
    std::string text;
    // For a desktop notification before the exit (nobody sees standard error at
    // login); empty: none.
    std::string notice = {};
};
using SetupHook = std::function<std::expected<void, SetupError>(const AppHandle&)>;

// A service registration: creates its service in the slots. HandedOver means the
// process has nothing more to do (another instance took over its work).
enum class ServiceInit { Ready, HandedOver };
struct ServiceEnv {
    const AppDescriptor& descriptor;
    const std::vector<std::string>& args;
    Services& services;
};
using ServiceRegistration = std::function<platform::ServiceResult<ServiceInit>(ServiceEnv&)>;

class App;
struct AlreadyRunning {};
using BuildOutcome = std::expected<std::variant<std::unique_ptr<App>, AlreadyRunning>, std::string>;

class AppBuilder {
public:
    AppBuilder& service(std::string name, ServiceRegistration init);
    AppBuilder& setup(SetupHook hook);
    // Opens the display, creates the Qt application and then every service in
    // registration order. `argc` and `argv` must outlive the application.
    BuildOutcome build(AppDescriptor descriptor, int& argc, char** argv);

private:
    std::vector<std::pair<std::string, ServiceRegistration>> registrations_;
    SetupHook setup_;
};

class App {
public:
    ~App();
    // Creates the windows, runs the set-up hook, then the event loop. The exit
    // code: the one asked for, or 101 when the set-up hook failed.
    int run();
    AppHandle handle() const { return AppHandle(context_); }
    // Ends the services (the instance socket and lock go with them) and the state;
    // the windows and the Qt application stay. For a process that ends right after
    // without destroying the App: the web engine's teardown can outlast a quit.
    void close_services();

private:
    friend class AppBuilder;
    App() = default;
    void create_windows();
    void save_window_states();
    void notify_fatal(const std::string& notice);

    AppDescriptor descriptor_;
    std::unique_ptr<QApplication> qt_;
    std::shared_ptr<AppContext> context_ = std::make_shared<AppContext>();
    std::vector<std::unique_ptr<Window>> windows_;
    SetupHook setup_;
};

}  // namespace varnel::main

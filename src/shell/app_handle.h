#pragma once
// What the handlers see of the running application: an AppHandle, a cheap copy
// of a shared pointer to its parts (services, windows, tray, managed state), and
// the shapes of the set-up hook and the service registrations. The toolkit's
// application (main/app.h) fills the parts.
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/tasks.h"
#include "platform/autostart.h"
#include "platform/clipboard.h"
#include "platform/deep_links.h"
#include "platform/global_shortcuts.h"
#include "platform/key_injector.h"
#include "platform/notifier.h"
#include "platform/url_opener.h"
#include "platform/window_state.h"
#include "shell/descriptor.h"
#include "shell/window.h"

namespace varnel::app_core {
class AppCore;
}

namespace varnel::shell {

// The tray icon as the application keeps it alive: whatever draws it.
class Tray {
public:
    virtual ~Tray() = default;
};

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
    std::unique_ptr<Tray> tray;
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
    void set_tray(std::unique_ptr<Tray> tray) const { context_->tray = std::move(tray); }
    Tray* tray() const { return context_->tray.get(); }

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

}  // namespace varnel::shell

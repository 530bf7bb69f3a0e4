#pragma once
// The application layer between Qt and the program's handlers: it builds the Qt
// application and the desktop services in registration order, creates the
// descriptor's windows (hidden), runs the set-up hook once before the event loop
// delivers anything, and then runs the loop until an exit is asked for.
#include <expected>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "main/tray.h"
#include "shell/app_handle.h"

class QApplication;

namespace varnel::main {

class App;
struct AlreadyRunning {};
using BuildOutcome = std::expected<std::variant<std::unique_ptr<App>, AlreadyRunning>, std::string>;

class AppBuilder {
public:
    AppBuilder& service(std::string name, shell::ServiceRegistration init);
    AppBuilder& setup(shell::SetupHook hook);
    // Opens the display, creates the Qt application and then every service in
    // registration order. `argc` and `argv` must outlive the application.
    BuildOutcome build(shell::AppDescriptor descriptor, int& argc, char** argv);

private:
    std::vector<std::pair<std::string, shell::ServiceRegistration>> registrations_;
    shell::SetupHook setup_;
};

class App {
public:
    ~App();
    // Creates the windows, runs the set-up hook, then the event loop. The exit
    // code: the one asked for, or 101 when the set-up hook failed.
    int run();
    shell::AppHandle handle() const { return shell::AppHandle(context_); }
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

    shell::AppDescriptor descriptor_;
    std::unique_ptr<QApplication> qt_;
    std::shared_ptr<shell::AppContext> context_ = std::make_shared<shell::AppContext>();
    std::vector<std::unique_ptr<shell::Window>> windows_;
    shell::SetupHook setup_;
};

}  // namespace varnel::main

#include "main/app.h"

#include <QApplication>
#include <cstdio>
#include <fmt/format.h>

#include "backends/qt_window_state.h"
#include "backends/xtest_key_injector.h"
#include "base/logging.h"
#include "main/display.h"
#include "main/settings_window.h"

namespace varnel::main {

namespace {

constexpr std::string_view kLogTarget = "varnel";

}  // namespace

AppBuilder& AppBuilder::service(std::string name, shell::ServiceRegistration init) {
    registrations_.emplace_back(std::move(name), std::move(init));
    return *this;
}

AppBuilder& AppBuilder::setup(shell::SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

BuildOutcome AppBuilder::build(shell::AppDescriptor descriptor, int& argc, char** argv) {
    // QApplication aborts the process when it cannot reach the display; ask first
    // so that the failure is an error of the build instead.
    if (auto display = check_display(); !display) return std::unexpected(display.error());
    std::unique_ptr<App> app(new App());
    app->descriptor_ = std::move(descriptor);
    app->setup_ = setup_;
    // The web engine loads with the settings window's first show; its GL context
    // waits for that too.
    defer_engine_gl_context();
    app->qt_ = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(app->descriptor_.product_name));
    QApplication::setApplicationVersion(QString::fromStdString(app->descriptor_.version));
    // The program lives in the tray: closing or hiding its window never ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    app->context_->exit = [](int code) { QCoreApplication::exit(code); };

    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    shell::ServiceEnv env{app->descriptor_, args, app->context_->services};
    for (const auto& [name, init] : registrations_) {
        auto outcome = init(env);
        if (!outcome) return std::unexpected(fmt::format("service \"{}\": {}", name, outcome.error()));
        if (*outcome == shell::ServiceInit::HandedOver) return AlreadyRunning{};
    }
    // The synthetic paste's input facility, with its default settings.
    app->context_->services.key_injector = std::make_unique<platform::XTestKeyInjector>();
    return app;
}

App::~App() { close_services(); }

void App::close_services() {
    // Handlers hold handles of the context and the services hold the handlers:
    // drop the parts so that the circle ends here.
    context_->tray.reset();
    context_->managed_state.reset();
    context_->windows.clear();
    context_->services = shell::Services{};
}

void App::create_windows() {
    auto* store = context_->services.window_state.get();
    for (const auto& config : descriptor_.windows) {
        auto window = std::make_unique<SettingsWindow>(config);
        if (store != nullptr) {
            if (auto saved = store->load(config.label); saved && *saved) {
                platform::apply_window_state(*window, **saved);
            } else if (!saved) {
                log::warn(kLogTarget, "Failed to read the saved state of window {}: {}", config.label, saved.error());
            }
            window->on_hidden([store, label = config.label](const platform::WindowState& state) {
                if (auto saved = store->save(label, state); !saved) {
                    log::warn(kLogTarget, "Failed to save the state of window {}: {}", label, saved.error());
                }
            });
        }
        if (config.visible) window->QWidget::show();
        context_->windows[config.label] = window.get();
        windows_.push_back(std::move(window));
    }
}

void App::save_window_states() {
    auto* store = context_->services.window_state.get();
    if (store == nullptr) return;
    for (const auto& window : windows_) {
        auto* widget = dynamic_cast<SettingsWindow*>(window.get());
        if (widget == nullptr) continue;
        (void)store->save(window->label(), platform::capture_window_state(*widget));
    }
}

void App::notify_fatal(const std::string& notice) {
    auto* notifier = context_->services.notifier.get();
    if (notice.empty() || notifier == nullptr) return;
    // Short: a session without a notification service must not hold up the exit.
    constexpr std::chrono::seconds kBound{3};
    if (auto shown = notifier->show_before_exit("Varnel could not start", notice, kBound); !shown) {
        log::warn(kLogTarget, "Failed to show notification: {}", shown.error());
    }
}

int App::run() {
    create_windows();
    if (setup_) {
        auto setup = setup_(handle());
        if (!setup) {
            if (setup.error().kind == shell::SetupError::Kind::AppState) {
                std::fprintf(stderr, "%s\n", setup.error().text.c_str());
            } else {
                std::fprintf(stderr, "error while running the set-up hook: %s\n", setup.error().text.c_str());
            }
            notify_fatal(setup.error().notice);
            return 101;
        }
    }
    int code = QApplication::exec();
    save_window_states();
    return code;
}

}  // namespace varnel::main

#pragma once
// The command dispatcher: the settings page's named calls routed to their bodies.
// Thirty names, compared exactly. `validate_hotkey` and `get_version` are answered
// at once on the calling thread (the event loop's); every other command runs as a
// task and answers from its worker. Each call is answered exactly once: with the
// argument error, the body's error text or its value, also when the body throws.
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/http.h"
#include "base/tasks.h"
#include "commands/answer.h"
#include "commands/desktop.h"

namespace varnel::app_core {
class AppCore;
}

namespace varnel::commands {

// What every call may reach besides its arguments. Filled once set-up has run.
struct CommandContext {
    std::shared_ptr<app_core::AppCore> state;  // the managed application state
    std::shared_ptr<Desktop> desktop;          // never null
    base::TaskRunner* tasks = &base::TaskRunner::global();
    // Of the trial requests of test_custom_api; tests shorten them.
    base::http::Timeouts http_timeouts{};
};

// One call as the transport hands it over.
struct Invocation {
    Invocation(std::string command, nlohmann::json args, AnswerSink sink, std::string window = "main")
        : command(std::move(command)),
          args(std::move(args)),
          window(std::move(window)),
          responder(this->command, std::move(sink)) {}

    std::string command;
    nlohmann::json args;  // whatever the caller passed: its keys are the argument keys
    std::string window;   // label of the calling window (the plugin commands' grants depend on it)
    Responder responder;
};

// What a body sees of its call.
struct Call {
    std::string_view command;
    const nlohmann::json& args;
    const CommandContext& context;

    // A call routed before set-up handed over the state fails instead of crashing.
    app_core::AppCore& state() const {
        if (!context.state) throw std::logic_error("no application state");
        return *context.state;
    }
    Desktop& desktop() const {
        if (!context.desktop) throw std::logic_error("no desktop");
        return *context.desktop;
    }
};

using CommandBody = Answer (*)(const Call& call);

struct CommandSpec {
    std::string_view name;
    bool sync = false;  // answered on the calling thread
    CommandBody body;
};

// The thirty commands.
std::span<const CommandSpec> command_table();
const CommandSpec* find_command(std::span<const CommandSpec> table, std::string_view name);

// True when the name is one of the table's; the call is then answered (at once or
// by its task) and `invocation` is left empty. False for any other name: the
// invocation is left as it was, unanswered, for the caller to refuse.
bool invoke_dispatch(const CommandContext& context, Invocation& invocation);
// The same over another table (tests give bodies of their own).
bool dispatch_with(std::span<const CommandSpec> table, const CommandContext& context, Invocation& invocation);

// Runs a body; an exception that escapes it becomes the call's error answer.
Answer run_body(const CommandSpec& spec, const Call& call) noexcept;

}  // namespace varnel::commands

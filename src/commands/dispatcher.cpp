#include "commands/dispatcher.h"

#include "base/logging.h"
#include "commands/bodies.h"
#include "commands/log_target.h"

namespace varnel::commands {

namespace {

namespace b = bodies;

// From the contract (src/contract/commands.json), in its order.
constexpr CommandSpec kCommands[] = {
#include "contract/dispatcher_table.inc"
};

std::string failure_text(std::string_view command) {
    return "Command " + std::string(command) + " failed unexpectedly";
}

}  // namespace

std::span<const CommandSpec> command_table() { return kCommands; }

const CommandSpec* find_command(std::span<const CommandSpec> table, std::string_view name) {
    for (const auto& spec : table) {
        if (spec.name.size() == name.size() && spec.name == name) return &spec;
    }
    return nullptr;
}

// Escaped exceptions are logged by type only: their texts may quote what a
// library was reading.
Answer run_body(const CommandSpec& spec, const Call& call) noexcept {
    try {
        return spec.body(call);
    } catch (const std::bad_alloc&) {
        log::error(kLogTarget, "Command {} ran out of memory", spec.name);
    } catch (const std::exception&) {
        log::error(kLogTarget, "Command {} failed with an exception", spec.name);
    } catch (...) {
        log::error(kLogTarget, "Command {} failed with an unknown exception", spec.name);
    }
    try {
        return Answer::error(failure_text(spec.name));
    } catch (...) {
        return Answer{};
    }
}

bool dispatch_with(std::span<const CommandSpec> table, const CommandContext& context, Invocation& invocation) {
    const CommandSpec* spec = find_command(table, invocation.command);
    if (spec == nullptr) return false;
    if (spec->sync) {
        Invocation call = std::move(invocation);
        call.responder.send(run_body(*spec, Call{call.command, call.args, context}));
        return true;
    }
    // The task owns the call; if it never runs, the responder still answers.
    auto owned = std::make_shared<Invocation>(std::move(invocation));
    try {
        context.tasks->post([context, owned, spec] {
            owned->responder.send(run_body(*spec, Call{owned->command, owned->args, context}));
            // The arguments go with the task, not with whoever still holds the closure.
            owned->args = nullptr;
        });
    } catch (...) {
        log::error(kLogTarget, "Failed to start a task for command {}", spec->name);
        owned->responder.send(Answer::error(failure_text(spec->name)));
    }
    return true;
}

bool invoke_dispatch(const CommandContext& context, Invocation& invocation) {
    return dispatch_with(command_table(), context, invocation);
}

}  // namespace varnel::commands

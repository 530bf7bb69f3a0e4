#include "commands/dispatcher.h"

#include <array>

#include "base/logging.h"
#include "commands/bodies.h"
#include "commands/log_target.h"

namespace varnel::commands {

namespace {

namespace b = bodies;

constexpr std::array<CommandSpec, 30> kCommands{{
    {"validate_hotkey", true, b::validate_hotkey},
    {"set_transform_hotkey", false, b::set_transform_hotkey},
    {"get_transforms", false, b::get_transforms},
    {"search_transforms", false, b::search_transforms},
    {"get_transforms_by_pack", false, b::get_transforms_by_pack},
    {"is_transform_coming_soon", false, b::is_transform_coming_soon},
    {"execute_transform", false, b::execute_transform},
    {"get_last_result", false, b::get_last_result},
    {"set_transform_enabled", false, b::set_transform_enabled},
    {"get_settings", false, b::get_settings},
    {"set_setting", false, b::set_setting},
    {"set_settings", false, b::set_settings},
    {"get_version", true, b::get_version},
    {"get_ai_config", false, b::get_ai_config},
    {"set_ai_config", false, b::set_ai_config},
    {"set_ai_api_key", false, b::set_ai_api_key},
    {"clear_ai_api_key", false, b::clear_ai_api_key},
    {"get_custom_api_config", false, b::get_custom_api_config},
    {"set_custom_api_config", false, b::set_custom_api_config},
    {"test_custom_api", false, b::test_custom_api},
    {"get_plugins", false, b::get_plugins},
    {"get_plugin_details", false, b::get_plugin_details},
    {"set_plugin_enabled", false, b::set_plugin_enabled},
    {"get_packs", false, b::get_packs},
    {"get_pack", false, b::get_pack},
    {"read_clipboard", false, b::read_clipboard},
    {"write_clipboard", false, b::write_clipboard},
    {"trigger_paste", false, b::trigger_paste},
    {"show_settings", false, b::show_settings},
    {"hide_settings", false, b::hide_settings},
}};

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

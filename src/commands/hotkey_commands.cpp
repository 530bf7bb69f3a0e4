// validate_hotkey (answered on the event loop's thread) and set_transform_hotkey.
#include "app_core/app_core.h"
#include "base/logging.h"
#include "commands/args.h"
#include "commands/bodies.h"
#include "commands/log_target.h"
#include "commands/records.h"
#include "hotkeys/combo.h"
#include "hotkeys/key_names.h"
#include "hotkeys/macos_risk.h"

namespace varnel::commands::bodies {

namespace {

constexpr std::string_view kMacosWarning = "This key combination may not work on macOS";

// Releases the desktop shortcut of a binding (display form). A text that does not
// make a shortcut was never registered: nothing to release, nothing to log.
void release_shortcut(Desktop& desktop, const std::string& display) {
    auto combo = hotkeys::parse_hotkey(display);
    if (!combo) return;
    std::string canonical = combo->to_canonical_string();
    if (!desktop.check_shortcut(canonical)) return;
    if (auto released = desktop.unregister_hotkey(canonical); released) {
        log::info(kLogTarget, "Unregistered old shortcut: {}", canonical);
    } else {
        log::warn(kLogTarget, "Failed to unregister old shortcut {}: {}", canonical, released.error());
    }
}

// Registers the shortcut with the hotkey pipeline's handler; the registration error, or none.
std::optional<std::string> register_shortcut(Desktop& desktop, const std::string& hotkey,
                                             const std::string& transform_id) {
    auto combo = hotkeys::parse_hotkey(hotkey);
    if (!combo) return combo.error().display();
    std::string canonical = combo->to_canonical_string();
    if (auto checked = desktop.check_shortcut(canonical); !checked) {
        return "Invalid shortcut format: " + checked.error();
    }
    if (auto registered = desktop.register_hotkey(canonical, transform_id); !registered) {
        return "OS registration failed: " + registered.error();
    }
    return std::nullopt;
}

}  // namespace

Answer validate_hotkey(const Call& call) {
    auto read = args::read(call.command, call.args, args::Text{"hotkey"});
    if (!read) return Answer::error(read.error());
    HotkeyValidation validation;
    // Valid only when it can work as a global hotkey: a text the shortcut service
    // cannot register, or a bare key it would take from every program, is refused here.
    auto combo = hotkeys::parse_hotkey(std::get<0>(*read));
    auto usable = combo ? hotkeys::check_global_hotkey(*combo) : Result<void>(std::unexpected(combo.error()));
    if (usable) {
        validation.valid = true;
        validation.normalized = combo->to_display_string();
        validation.display = combo->to_shortcut_string();
    } else {
        validation.error = usable.error().display();
    }
    return Answer::value(to_json(validation));
}

Answer set_transform_hotkey(const Call& call) {
    auto read = args::read(call.command, call.args, args::Text{"transformId"}, args::OptionalText{"hotkey"});
    if (!read) return Answer::error(read.error());
    const auto& [transform_id, hotkey] = *read;
    auto& state = call.state();
    HotkeyUpdateResult result;

    if (hotkey) {
        if (auto combo = hotkeys::parse_hotkey(*hotkey); combo && hotkeys::is_macos_risky_hotkey(*combo)) {
            result.warning = std::string(kMacosWarning);
            result.suggestion = hotkeys::suggest_alternative_hotkey(*combo);
        }
    }
    auto old_binding = state.hotkey_manager->hotkey_for(transform_id);

    auto takeover = state.set_transform_hotkey(transform_id, hotkey);
    if (!takeover) return Answer::error(takeover.error().display());

    Desktop& desktop = call.desktop();
    // Released before the new grab, also when it is the same combination: the
    // desktop refuses a second grab of a key we hold ourselves.
    if (old_binding) release_shortcut(desktop, *old_binding);
    if (*takeover) {
        result.conflict_transform_id = (*takeover)->transform_id;
        result.conflict_transform_name = (*takeover)->transform_name;
        // The transform that lost the hotkey loses its shortcut too, so the key
        // fires the new transform only.
        if ((*takeover)->previous_hotkey) release_shortcut(desktop, *(*takeover)->previous_hotkey);
    }
    if (hotkey) {
        result.registration_error = register_shortcut(desktop, *hotkey, transform_id);
        if (result.registration_error) {
            log::error(kLogTarget, "Failed to register shortcut: {}", *result.registration_error);
        } else {
            log::info(kLogTarget, "Registered new shortcut for {}", transform_id);
        }
    }
    result.success = !result.registration_error;
    return Answer::value(to_json(result));
}

}  // namespace varnel::commands::bodies

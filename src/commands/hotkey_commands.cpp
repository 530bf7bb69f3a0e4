// validate_hotkey (answered on the event loop's thread) and set_transform_hotkey.
#include "commands/args.h"
#include "commands/bodies.h"
#include "commands/records.h"
#include "hotkeys/combo.h"

namespace varnel::commands::bodies {

Answer validate_hotkey(const Call& call) {
    auto read = args::read(call.command, call.args, args::Text{"hotkey"});
    if (!read) return Answer::error(read.error());
    HotkeyValidation validation;
    if (auto combo = hotkeys::parse_hotkey(std::get<0>(*read))) {
        validation.valid = true;
        validation.normalized = combo->to_display_string();
        validation.display = combo->to_shortcut_string();
    } else {
        validation.error = combo.error().display();
    }
    return Answer::value(to_json(validation));
}

Answer set_transform_hotkey(const Call& call) {
    auto read = args::read(call.command, call.args, args::Text{"transformId"}, args::OptionalText{"hotkey"});
    if (!read) return Answer::error(read.error());
    return not_built(call);
}

}  // namespace varnel::commands::bodies

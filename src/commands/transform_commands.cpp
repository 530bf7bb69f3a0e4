// The transform commands: listings, search, the by-pack listing, running a
// transform on a text, the last-result slot and the enable switch.
#include "app_core/app_core.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "commands/args.h"
#include "commands/bodies.h"
#include "transforms/model_json.h"

namespace varnel::commands::bodies {

namespace {

std::string lowered(std::string_view text) {
    // Texts from the transport are valid UTF-8; one built in-process may not be.
    if (!base::utf8::is_valid(text)) return base::unicode::to_lower(base::utf8::to_valid(text));
    return base::unicode::to_lower(text);
}

}  // namespace

Answer get_transforms(const Call& call) { return Answer::value(transforms::to_json(call.state().list_transforms())); }

Answer search_transforms(const Call& call) {
    auto read = args::read(call.command, call.args, args::Text{"query"});
    if (!read) return Answer::error(read.error());
    const std::string query = lowered(std::get<0>(*read));
    std::vector<transforms::TransformEntry> matches;
    for (auto& entry : call.state().list_transforms()) {
        // The description is lower-cased only when the name did not match.
        if (lowered(entry.info.name).find(query) != std::string::npos ||
            lowered(entry.info.description).find(query) != std::string::npos) {
            matches.push_back(std::move(entry));
        }
    }
    return Answer::value(transforms::to_json(matches));
}

Answer get_transforms_by_pack(const Call& call) {
    return Answer::value(app_core::to_json(call.state().get_transforms_by_pack()));
}

Answer is_transform_coming_soon(const Call& call) {
    auto read = args::read(call.command, call.args, args::Text{"transformId"});
    if (!read) return Answer::error(read.error());
    return Answer::json_text(call.state().is_transform_coming_soon(std::get<0>(*read)) ? "true" : "false");
}

Answer execute_transform(const Call& call) {
    auto read = args::read(call.command, call.args, args::Text{"transformId"}, args::Text{"content"});
    if (!read) return Answer::error(read.error());
    auto& [id, text] = *read;
    // The text exactly as received (an empty one stays a present, empty text).
    auto content = base::utf8::is_valid(text) ? transforms::ClipboardContent::plain(std::move(text))
                                                 : transforms::ClipboardContent::from_plain_text(text);
    auto result = call.state().execute_transform(id, std::move(content));
    if (!result) return Answer::error(result.error().display());
    return Answer::value(transforms::to_json(*result));
}

Answer get_last_result(const Call& call) {
    auto last = call.state().get_last_result();
    return last ? Answer::value(transforms::to_json(*last)) : Answer::null();
}

Answer set_transform_enabled(const Call& call) {
    auto read = args::read(call.command, call.args, args::Text{"transformId"}, args::Boolean{"enabled"});
    if (!read) return Answer::error(read.error());
    auto& [id, enabled] = *read;
    return done_or_error(call.state().set_transform_enabled(id, enabled));
}

}  // namespace varnel::commands::bodies

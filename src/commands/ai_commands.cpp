// The AI provider commands. Keys live in the credential store only; the
// configuration records that a provider has one.
#include "app_core/app_core.h"
#include "commands/args.h"
#include "commands/bodies.h"
#include "config/config_json.h"
#include "formats/json_writer.h"

namespace varnel::commands::bodies {

namespace {

// Adapts the config reader to the form args::Record takes: a structured field error becomes one
// reason string, with the field's path appended when there is one.
args::Read<config::AiConfig> read_ai_config(const nlohmann::json& value) {
    auto config = config::read_ai_config(value);
    if (!config) return std::unexpected(args::record_reason(config.error()));
    return std::move(*config);
}

}  // namespace

Answer get_ai_config(const Call& call) {
    formats::json::Writer writer(formats::json::Layout::Compact);
    config::write_json(writer, call.state().config_store->get_ai_config());
    return Answer::json_text(writer.take());
}

Answer set_ai_config(const Call& call) {
    // A failed read returns here, before the store is touched, so bad arguments leave the saved
    // configuration as it was.
    auto read = args::read(call.command, call.args, args::Record<config::AiConfig>{"config", read_ai_config});
    if (!read) return Answer::error(read.error());
    return done_or_error(call.state().config_store->set_ai_config(std::move(std::get<0>(*read))));
}

Answer set_ai_api_key(const Call& call) {
    // Text checks presence and JSON type, not content: an empty string counts as given and goes on
    // to set_ai_api_key.
    auto read = args::read(call.command, call.args, args::Text{"provider"}, args::Text{"apiKey"});
    if (!read) return Answer::error(read.error());
    // These names refer into the result held by `read`, which must outlive the call below.
    const auto& [provider, key] = *read;
    return done_or_error(call.state().set_ai_api_key(provider, key));
}

Answer clear_ai_api_key(const Call& call) {
    auto read = args::read(call.command, call.args, args::Text{"provider"});
    if (!read) return Answer::error(read.error());
    return done_or_error(call.state().clear_ai_api_key(std::get<0>(*read)));
}

}  // namespace varnel::commands::bodies

// The AI provider commands. Their bodies come with a later change; their
// arguments are already read as they will be.
#include "commands/args.h"
#include "commands/bodies.h"
#include "config/config_json.h"

namespace varnel::commands::bodies {

namespace {

args::Read<config::AiConfig> read_ai_config(const nlohmann::json& value) {
    auto config = config::read_ai_config(value);
    if (!config) return std::unexpected(args::record_reason(config.error()));
    return std::move(*config);
}

}  // namespace

Answer get_ai_config(const Call& call) { return not_built(call); }

Answer set_ai_config(const Call& call) {
    auto read = args::read(call.command, call.args, args::Record<config::AiConfig>{"config", read_ai_config});
    if (!read) return Answer::error(read.error());
    return not_built(call);
}

Answer set_ai_api_key(const Call& call) {
    auto read = args::read(call.command, call.args, args::Text{"provider"}, args::Text{"apiKey"});
    if (!read) return Answer::error(read.error());
    return not_built(call);
}

Answer clear_ai_api_key(const Call& call) {
    auto read = args::read(call.command, call.args, args::Text{"provider"});
    if (!read) return Answer::error(read.error());
    return not_built(call);
}

}  // namespace varnel::commands::bodies

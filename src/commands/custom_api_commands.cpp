// The custom API commands. Their bodies come with a later change; their
// arguments are already read as they will be.
#include "commands/args.h"
#include "commands/bodies.h"
#include "transforms/builtin/custom_api.h"

namespace varnel::commands::bodies {

Answer get_custom_api_config(const Call& call) { return not_built(call); }

Answer set_custom_api_config(const Call& call) {
    using transforms::builtin::CustomApiConfig;
    auto read = args::read(call.command, call.args,
                           args::Record<CustomApiConfig>{"config", transforms::builtin::custom_api_config_from_json});
    if (!read) return Answer::error(read.error());
    return not_built(call);
}

Answer test_custom_api(const Call& call) {
    auto read = args::read(call.command, call.args, args::Text{"url"}, args::Text{"method"},
                           args::OptionalText{"authHeader"}, args::OptionalText{"authValue"},
                           args::OptionalText{"queryParam"}, args::OptionalText{"bodyTemplate"});
    if (!read) return Answer::error(read.error());
    return not_built(call);
}

}  // namespace varnel::commands::bodies

// The clipboard and window commands, over the Desktop. Their bodies come with a
// later change; their arguments are already read as they will be.
#include "commands/args.h"
#include "commands/bodies.h"

namespace varnel::commands::bodies {

Answer read_clipboard(const Call& call) { return not_built(call); }

Answer write_clipboard(const Call& call) {
    auto read = args::read(call.command, call.args, args::Text{"content"});
    if (!read) return Answer::error(read.error());
    return not_built(call);
}

Answer trigger_paste(const Call& call) { return not_built(call); }

Answer show_settings(const Call& call) { return not_built(call); }

Answer hide_settings(const Call& call) { return not_built(call); }

}  // namespace varnel::commands::bodies

// The dispatcher's own command, and the answer of the commands still to come.
#include "commands/bodies.h"

namespace varnel::commands::bodies {

Answer not_built(const Call& call) {
    return Answer::error("Command " + std::string(call.command) + " is not built yet");
}

Answer done_or_error(const Result<void>& done) {
    return done ? Answer::null() : Answer::error(done.error().display());
}

Answer get_version(const Call&) { return Answer::json_text("\"" VARNEL_VERSION "\""); }

}  // namespace varnel::commands::bodies

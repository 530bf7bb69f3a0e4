// The dispatcher's own command and the bodies' shared answer helper.
#include "commands/bodies.h"

#include "base/version.h"

namespace varnel::commands::bodies {

Answer done_or_error(const Result<void>& done) {
    return done ? Answer::null() : Answer::error(done.error().display());
}

Answer get_version(const Call&) { return Answer::json_text("\"" + std::string(kVersion) + "\""); }

}  // namespace varnel::commands::bodies

/*
 * Decides from the user id and two environment variables whether the web engine may be started.
 * The values are gathered in one step and judged in another, so the decision depends only on the
 * struct it is given.
 */
#include "main/engine_sandbox.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace varnel::main {

namespace {

// Keeps an unset variable apart from an empty one: for the sandbox variable, being set at all is
// what counts, whatever its value.
std::optional<std::string> env_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// Compares whole words split at white space, so \"--no-sandbox-x\" does not count as
// \"--no-sandbox\".
bool has_flag(const std::string& flags, std::string_view flag) {
    std::istringstream words(flags);
    for (std::string word; words >> word;) {
        if (word == flag) return true;
    }
    return false;
}

}  // namespace

EngineStartEnv EngineStartEnv::of_this_process() {
    return {static_cast<unsigned>(::geteuid()), env_value("QTWEBENGINE_DISABLE_SANDBOX"),
            env_value("QTWEBENGINE_CHROMIUM_FLAGS")};
}

std::optional<std::string> engine_start_refusal(const EngineStartEnv& env) {
    if (env.effective_uid != 0) return std::nullopt;
    // The engine itself runs without its sandbox when either variable asks for it.
    if (env.disable_sandbox) return std::nullopt;
    if (env.chromium_flags && has_flag(*env.chromium_flags, "--no-sandbox")) return std::nullopt;
    return std::string(
        "Varnel is running as root, and the settings window's web engine does not run as root with its sandbox. "
        "Start Varnel as your own user to open Settings.");
}

}  // namespace varnel::main

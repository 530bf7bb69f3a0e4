#pragma once
// The settings page's web engine will not start as root with its sandbox on: it
// ends the whole process instead. The program asks first and keeps running
// without the page.
#include <optional>
#include <string>
#include <string_view>

namespace varnel::main {

// What the engine would see of the process: its effective user and the two
// environment variables through which the engine's sandbox can be turned off.
struct EngineStartEnv {
    unsigned effective_uid = 0;
    std::optional<std::string> disable_sandbox;  // QTWEBENGINE_DISABLE_SANDBOX
    std::optional<std::string> chromium_flags;   // QTWEBENGINE_CHROMIUM_FLAGS
    static EngineStartEnv of_this_process();
};

// Why the engine must not be started here, in words for the user, or none.
std::optional<std::string> engine_start_refusal(const EngineStartEnv& env);

}  // namespace varnel::main

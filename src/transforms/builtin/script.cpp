/*
 * Runs a script as a child process on the content's text and turns the outcome into a transform
 * result. The path of a call is a copy of the settings, a check that the script file is there, a
 * command line from script_command, then one run under a time limit. Exit code 0 gives the
 * script's output as text. A missing file or another exit gives a failed result, while missing
 * text, an unset path and a failure of the run itself come back as errors.
 */
#include "transforms/builtin/script.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include <array>
#include <filesystem>
#include <mutex>
#include <utility>

#include "base/debug_text.h"
#include "base/size_caps.h"
#include "base/utf8.h"

namespace varnel::transforms::builtin {
namespace {


struct Interpreter {
    std::string_view extension;
    std::string_view program;
};

// Extensions stand without their dot and are compared letter for letter, so "run.py" goes to
// python3 while "run.PY" is started as a program itself.
constexpr std::array<Interpreter, 6> kScriptInterpreters = {{{"py", "python3"},
                                                             {"js", "node"},
                                                             {"rb", "ruby"},
                                                             {"pl", "perl"},
                                                             {"sh", "bash"},
                                                             {"bash", "bash"}}};

// Far beyond any useful limit, and safe from overflow in clock arithmetic.
constexpr std::uint64_t kLongestTimeoutSecs = 100ull * 365 * 24 * 3600;

// True for whatever stat can reach, a directory included; a path that stat fails on for some other
// reason than absence also counts as not there.
bool exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

// The extension is what follows the last dot of the file name: "/a/job.test.sh" gives ".sh", then
// "sh", and runs as bash with the script path ahead of args. A name ending in a dot has the
// extension ".", which leaves an empty string and so matches no interpreter.
base::process::Command script_command(const std::string& script_path, const std::vector<std::string>& args) {
    std::filesystem::path path(script_path);
    std::string extension = path.has_extension() ? path.extension().string().substr(1) : std::string();
    for (const auto& interpreter : kScriptInterpreters) {
        if (!extension.empty() && extension == interpreter.extension) {
            std::vector<std::string> all = {script_path};
            all.insert(all.end(), args.begin(), args.end());
            return {std::string(interpreter.program), std::move(all), true};
        }
    }
    // The file itself, at exactly this path: never a search of PATH.
    return {script_path, args, false};
}

ScriptTransform::ScriptTransform(TransformInfo info, ScriptSettings settings, std::chrono::milliseconds kill_grace)
    : info_(std::move(info)),
      script_path_(std::move(settings.script_path)),
      script_args_(std::move(settings.script_args)),
      timeout_secs_(settings.timeout_secs),
      kill_grace_(kill_grace) {}

// The locks are taken one after another and never nested, so no lock order has to be kept. The
// price is that the three fields need not come from the same moment.
ScriptSettings ScriptTransform::settings() const {
    ScriptSettings copy;
    {
        std::shared_lock guard(path_lock_);
        copy.script_path = script_path_;
    }
    {
        std::shared_lock guard(args_lock_);
        copy.script_args = script_args_;
    }
    std::shared_lock guard(timeout_lock_);
    copy.timeout_secs = timeout_secs_;
    return copy;
}

// Reads through settings(), so it takes the same locks as a run does. The kill grace is not part
// of the text.
std::string ScriptTransform::debug() const {
    ScriptSettings s = settings();
    return fmt::format("ScriptTransform {{ info: {}, script_path: {}, script_args: {}, timeout_secs: {} }}",
                       info_.debug(), base::debug_optional(s.script_path), base::debug_quoted_list(s.script_args),
                       s.timeout_secs);
}

Result<TransformResult> ScriptTransform::execute(const ClipboardContent& content) const {
    auto text = require_text(content);
    if (!text) return std::unexpected(text.error());
    // One copy serves the whole run: no lock is held while the script works, and the path checked
    // below is the path that is run.
    ScriptSettings s = settings();
    if (!s.script_path) {
        return std::unexpected(AppError::transform("Script not configured. Please configure a script path in settings."));
    }
    const std::string& path = *s.script_path;
    // Checked ahead of the run because an interpreter would start even without the script file,
    // and the user would then see its own complaint instead of this message.
    if (!exists(path)) return TransformResult::failed("Script not found: " + path);

    base::process::Limits limits;
    // The cap comes to 3,153,600,000 seconds; a larger setting is cut to it before it becomes a
    // duration. The timeout message below still quotes the setting as given.
    limits.time_limit = std::chrono::seconds(std::min(s.timeout_secs, kLongestTimeoutSecs));
    limits.kill_grace = kill_grace_;
    auto run = base::process::run(script_command(path, s.script_args), *text, limits);
    if (!run) {
        using Kind = base::process::Failure::Kind;
        // Each case returns, so the code after this block can rely on a finished run.
        switch (run.error().kind) {
            case Kind::Start:
                return std::unexpected(AppError::transform("Failed to execute script: " + run.error().message));
            case Kind::WriteInput:
                return std::unexpected(AppError::transform("Failed to write to script stdin: " + run.error().message));
            case Kind::TimedOut:
                return std::unexpected(
                    AppError::transform(fmt::format("Script execution timed out after {} seconds", s.timeout_secs)));
            case Kind::Io:
            case Kind::Stopped:  // only a run that hands its output to a sink stops
                return std::unexpected(AppError::transform("Script execution failed: " + run.error().message));
            case Kind::OutputTooLarge:
                return std::unexpected(
                    AppError::transform(base::exceeds_text("Script " + run.error().message, limits.max_output)));
        }
    }
    // An absent exit code compares unequal to 0, so a child ended by a signal goes on to the
    // failure below. On success the error output is ignored.
    if (run->exit_code == 0) {
        if (base::utf8::is_valid(run->out)) return TransformResult::ok_text(std::move(run->out));
        return TransformResult::ok_text(base::utf8::to_valid(run->out));
    }
    // A child ended by a signal has no exit code; it reports -1. The text reaches
    // the log and a notification: it keeps only the start of the error output.
    int code = run->exit_code.value_or(-1);
    // Made valid before it is shortened, so that the cut is made on well-formed text.
    std::string error_text = base::utf8::to_valid(run->err);
    return TransformResult::failed(
        fmt::format("Script exited with status {}: {}", code, base::first_chars(error_text)));
}

std::unique_ptr<TransformHandler> make_script_transform(TransformInfo info) {
    return std::make_unique<ScriptTransform>(std::move(info));
}

}  // namespace varnel::transforms::builtin

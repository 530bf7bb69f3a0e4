#pragma once
// The script-runner transform: hands the text to a user script on its standard
// input and answers with the script's standard output. Nothing in the program
// sets a script path, so in use it answers that no script is configured.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/process.h"
#include "transforms/model.h"

namespace varnel::transforms::builtin {

struct ScriptSettings {
    std::optional<std::string> script_path;
    std::vector<std::string> script_args;
    std::uint64_t timeout_secs = 30;
};

class ScriptTransform final : public TransformHandler {
public:
    explicit ScriptTransform(TransformInfo info, ScriptSettings settings = {},
                             std::chrono::milliseconds kill_grace = std::chrono::seconds(2));

    std::string debug() const override;
    const TransformInfo& info() const override { return info_; }
    Result<TransformResult> execute(const ClipboardContent& content) const override;

private:
    ScriptSettings settings() const;  // a copy, each field under its own lock

    TransformInfo info_;
    mutable std::shared_mutex path_lock_;
    std::optional<std::string> script_path_;
    mutable std::shared_mutex args_lock_;
    std::vector<std::string> script_args_;
    mutable std::shared_mutex timeout_lock_;
    std::uint64_t timeout_secs_;
    std::chrono::milliseconds kill_grace_;
};

// The program that runs a script, chosen by the script's file extension (exact
// letter case): an interpreter looked up through PATH with the script as its
// first argument, or else the script file itself.
base::process::Command script_command(const std::string& script_path, const std::vector<std::string>& args);

std::unique_ptr<TransformHandler> make_script_transform(TransformInfo info);

}  // namespace varnel::transforms::builtin

#pragma once
// A transform declared by a plugin manifest. It runs like any builtin: `execute`
// hands its registered id and the content to its own runtime and answers exactly
// what the runtime answers.
#include <memory>
#include <string>

#include "plugins/runtime.h"
#include "transforms/model.h"

namespace varnel::plugins {

class PluginTransform final : public transforms::TransformHandler {
public:
    PluginTransform(transforms::TransformInfo info, std::string plugin_id, std::unique_ptr<PluginRuntime> runtime)
        : info_(std::move(info)), plugin_id_(std::move(plugin_id)), runtime_(std::move(runtime)) {}

    std::string debug() const override;
    const transforms::TransformInfo& info() const override { return info_; }
    Result<TransformResult> execute(const ClipboardContent& content) const override {
        return runtime_->execute(info_.id, content);
    }

    const std::string& plugin_id() const { return plugin_id_; }
    const PluginRuntime& runtime() const { return *runtime_; }

private:
    transforms::TransformInfo info_;
    std::string plugin_id_;
    std::unique_ptr<const PluginRuntime> runtime_;
};

}  // namespace varnel::plugins

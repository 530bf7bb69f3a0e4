/*
 * Carries out plugin transforms: the native runtime looks up a handler in a table filled at
 * construction, the other two answer with a fixed failed outcome, and `make_runtime` chooses among
 * the three.
 */
#include "plugins/runtime.h"

#include "base/debug_text.h"

namespace varnel::plugins {

NativeRuntime::NativeRuntime() {
    for (const auto& [name, handler] : native_handlers()) transforms_.emplace(name, handler);
}

std::string NativeRuntime::debug() const {
    std::string entries;
    for (const auto& [name, handler] : transforms_) {
        if (!entries.empty()) entries += ", ";
        entries += base::debug_quote(name) + ": <handler>";
    }
    return "NativeRuntime { transforms: {" + entries + "} }";
}

Result<TransformResult> NativeRuntime::execute(std::string_view transform_id, const ClipboardContent& content) const {
    // `acme.upper` gives `upper`, and an id without a dot is used whole. The plugin part is
    // ignored, so one name used by two plugins reaches the same handler.
    auto dot = transform_id.rfind('.');
    std::string_view name = dot == std::string_view::npos ? transform_id : transform_id.substr(dot + 1);
    auto it = transforms_.find(name);
    if (it == transforms_.end()) {
        return std::unexpected(AppError::transform("Native transform '" + std::string(name) + "' not found"));
    }
    return it->second(content);
}

// The failed outcome travels as a value, so a caller that tests just the Result sees a completed
// run; a missing native handler is an error instead.
Result<TransformResult> WasmRuntime::execute(std::string_view, const ClipboardContent&) const {
    return TransformResult::failed(
        "WASM plugins are coming soon! This transform type is not yet available. Stay tuned for updates.");
}

Result<TransformResult> JavaScriptRuntime::execute(std::string_view, const ClipboardContent&) const {
    return TransformResult::failed(
        "JavaScript plugins are coming soon! This transform type is not yet available. Stay tuned for updates.");
}

std::unique_ptr<PluginRuntime> make_runtime(RuntimeType kind) {
    switch (kind) {
        case RuntimeType::Wasm: return std::make_unique<WasmRuntime>();
        case RuntimeType::JavaScript: return std::make_unique<JavaScriptRuntime>();
        // Ai shares the native return after the switch.
        case RuntimeType::Native:
        case RuntimeType::Ai: break;
    }
    return std::make_unique<NativeRuntime>();
}

}  // namespace varnel::plugins

#pragma once
// Plugin runtimes: what carries out a plugin transform. The native runtime runs
// one of the compiled-in handlers, picked by the last dot-separated part of the
// transform id; the WASM and JavaScript runtimes are placeholders that answer
// every run with a "coming soon" failed outcome. Runtimes hold no mutable state.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "plugins/handlers.h"
#include "transforms/model.h"

namespace varnel::plugins {

using transforms::ClipboardContent;
using transforms::RuntimeType;
using transforms::TransformResult;

class PluginRuntime {
public:
    virtual ~PluginRuntime() = default;
    virtual std::string debug() const = 0;
    virtual RuntimeType runtime_type() const = 0;
    virtual Result<TransformResult> execute(std::string_view transform_id, const ClipboardContent& content) const = 0;
    virtual bool supports(RuntimeType kind) const { return kind == runtime_type(); }
};

class NativeRuntime final : public PluginRuntime {
public:
    NativeRuntime();  // a fresh table of the thirteen handlers
    std::string debug() const override;
    RuntimeType runtime_type() const override { return RuntimeType::Native; }
    // The Transform error "Native transform '<name>' not found" for a name the table lacks.
    Result<TransformResult> execute(std::string_view transform_id, const ClipboardContent& content) const override;

    std::size_t handler_count() const { return transforms_.size(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, NativeHandler, Hash, std::equal_to<>> transforms_;
};

class WasmRuntime final : public PluginRuntime {
public:
    std::string debug() const override { return "WasmRuntime"; }
    RuntimeType runtime_type() const override { return RuntimeType::Wasm; }
    Result<TransformResult> execute(std::string_view transform_id, const ClipboardContent& content) const override;
};

class JavaScriptRuntime final : public PluginRuntime {
public:
    std::string debug() const override { return "JavaScriptRuntime"; }
    RuntimeType runtime_type() const override { return RuntimeType::JavaScript; }
    Result<TransformResult> execute(std::string_view transform_id, const ClipboardContent& content) const override;
};

// A new runtime object for a transform of the given kind (AI transforms get a native one).
std::unique_ptr<PluginRuntime> make_runtime(RuntimeType kind);

}  // namespace varnel::plugins

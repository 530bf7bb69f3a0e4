#pragma once
// Runs the builtin transforms as the registry holds them.
#include <memory>
#include <string>
#include <string_view>

#include "transforms/model.h"
#include "transforms/registry.h"

namespace varnel::testing {

inline const transforms::TransformHandler& transform_of(std::string_view id) {
    static const auto* registry = [] {
        auto* r = new transforms::TransformRegistry;
        r->register_builtins();
        return r;
    }();
    auto transform = registry->get(id);
    if (!transform) throw std::runtime_error("no builtin " + std::string(id));
    return *transform;
}

inline varnel::Result<transforms::TransformResult> run_on_text(std::string_view id, std::string text) {
    return transform_of(id).execute(transforms::ClipboardContent::plain(std::move(text)));
}

// The output text of a successful run, or the failure text.
inline std::string outcome_text(const varnel::Result<transforms::TransformResult>& result) {
    if (!result) return "error: " + result.error().display();
    if (!result->success) return "failed: " + result->error.value_or("");
    return result->content && result->content->text ? *result->content->text : "(no text)";
}

}  // namespace varnel::testing

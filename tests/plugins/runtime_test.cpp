/*
 * Checks how a transform id and clipboard content turn into a result, first on the runtimes
 * directly and then through PluginTransform, which owns a runtime and passes both on to it.
 * NativeRuntime looks up a handler by id, while the wasm and JavaScript runtimes answer with a
 * fixed message. That answer is a result marked unsuccessful and not an error, so callers have to
 * check both levels.
 */
#include <gtest/gtest.h>

#include "plugins/plugin_transform.h"
#include "plugins/runtime.h"

using namespace varnel;
using namespace varnel::plugins;
using transforms::ClipboardContent;
using transforms::RuntimeType;

namespace {

// The output text, the failed outcome's message, or the error's display text.
std::string outcome(const Result<TransformResult>& r) {
    if (!r) return "error: " + r.error().display();
    if (!r->success) return "failed: " + r->error.value_or("");
    return r->content->text.value_or("");
}

}  // namespace

TEST(NativeRuntime, PicksTheHandlerByTheLastPartOfTheId) {
    NativeRuntime runtime;
    EXPECT_EQ(runtime.handler_count(), 13u);
    auto hello = ClipboardContent::plain("hello");
    // The name is what follows the last dot, or the whole id when there is no dot.
    // "a.uppercase.trim" therefore runs trim and leaves hello in lower case, and "x." looks up an
    // empty name. Case has to match.
    const std::pair<std::string, std::string> cases[] = {
        {"myplugin.uppercase", "HELLO"},
        {"uppercase", "HELLO"},
        {"a.b.uppercase", "HELLO"},
        {"a.uppercase.trim", "hello"},
        {"x.", "error: Transform error: Native transform '' not found"},
        {"myplugin.Uppercase", "error: Transform error: Native transform 'Uppercase' not found"},
        {"p.no_such", "error: Transform error: Native transform 'no_such' not found"},
    };
    for (const auto& [id, expected] : cases) EXPECT_EQ(outcome(runtime.execute(id, hello)), expected) << id;
    // A handler's own error passes through unchanged.
    ClipboardContent image = ClipboardContent::with_image({1, 2, 3});
    EXPECT_EQ(outcome(runtime.execute("p.uppercase", image)), "error: Transform error: No text content");
}

TEST(PlaceholderRuntimes, AlwaysAnswerComingSoon) {
    WasmRuntime wasm;
    JavaScriptRuntime js;
    // The id and content make no difference: neither a known handler name, an empty id nor an
    // image without bytes changes the answer.
    for (auto content : {ClipboardContent::plain("x"), ClipboardContent::with_image({})}) {
        auto w = wasm.execute("any.uppercase", content);
        ASSERT_TRUE(w);
        EXPECT_FALSE(w->success);
        EXPECT_FALSE(w->content);
        EXPECT_TRUE(w->warnings.empty());
        EXPECT_EQ(w->error,
                  "WASM plugins are coming soon! This transform type is not yet available. Stay tuned for updates.");
        EXPECT_EQ(outcome(js.execute("", content)),
                  "failed: JavaScript plugins are coming soon! This transform type is not yet available. Stay tuned "
                  "for updates.");
    }
}

TEST(PluginRuntimes, SupportOnlyTheirOwnKind) {
    NativeRuntime native;
    WasmRuntime wasm;
    JavaScriptRuntime js;
    const PluginRuntime* runtimes[] = {&native, &wasm, &js};
    const RuntimeType kinds[] = {RuntimeType::Native, RuntimeType::Wasm, RuntimeType::JavaScript};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(runtimes[r]->runtime_type(), kinds[r]);
        // Expects true just where the indexes meet, so both arrays have to list the kinds in the
        // same order.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(runtimes[r]->supports(kinds[k]), r == k);
        EXPECT_FALSE(runtimes[r]->supports(RuntimeType::Ai));
    }
    // make_runtime gives a native runtime for Ai, although that runtime does not support Ai.
    // Getting a runtime back is thus no proof that the kind is supported.
    EXPECT_EQ(make_runtime(RuntimeType::Ai)->runtime_type(), RuntimeType::Native);
    EXPECT_EQ(make_runtime(RuntimeType::Wasm)->runtime_type(), RuntimeType::Wasm);
    EXPECT_EQ(wasm.debug(), "WasmRuntime");
    EXPECT_EQ(js.debug(), "JavaScriptRuntime");
}

TEST(PluginTransform, HandsItsIdAndContentToItsRuntime) {
    transforms::TransformInfo info;
    info.id = "text-tools.reverse";
    info.name = "Reverse";
    info.input_types = {"text/plain"};
    info.output_type = "text/plain";
    info.source = transforms::TransformSource::plugin("text-tools");
    // info is passed without a move because it is compared and used again below.
    PluginTransform transform(info, "text-tools", std::make_unique<NativeRuntime>());
    EXPECT_EQ(transform.info(), info);
    EXPECT_EQ(transform.plugin_id(), "text-tools");
    auto content = ClipboardContent::plain("abc");
    auto through_transform = transform.execute(content);
    auto direct = NativeRuntime().execute(info.id, content);
    // Both results are checked before either is dereferenced.
    ASSERT_TRUE(through_transform && direct);
    EXPECT_EQ(through_transform->success, direct->success);
    EXPECT_EQ(through_transform->content->text, "cba");
    EXPECT_EQ(through_transform->content->content_type, direct->content->content_type);
    EXPECT_TRUE(transform.can_handle(content));

    std::string debug = transform.debug();
    EXPECT_TRUE(debug.starts_with("PluginTransform { info: TransformInfo { id: \"text-tools.reverse\"")) << debug;
    // Searched for separately, because the fields of info between the id and this part are not
    // pinned here.
    EXPECT_NE(debug.find(", plugin_id: \"text-tools\", runtime: NativeRuntime { transforms: {"), std::string::npos);
    EXPECT_NE(debug.find("\"csv_to_sql\": <handler>"), std::string::npos);

    PluginTransform wasm(info, "text-tools", std::make_unique<WasmRuntime>());
    EXPECT_TRUE(wasm.debug().ends_with(", runtime: WasmRuntime }"));
    // The first 33 characters are the 8 of "failed: " and 25 of the message, enough to show that
    // the wasm runtime answered.
    EXPECT_EQ(outcome(wasm.execute(content)).substr(0, 33), "failed: WASM plugins are coming s");
}

/*
 * Loads a copy of the fixture plugin folders next to the built-in transforms and checks the
 * outcome from the registry's side. SetUp prepares the same state for each test: a temporary
 * configuration folder holding the plugins, a log capture, and the two registries that loading
 * fills. One test checks what was registered, in which order, and the warning for a folder that
 * cannot be read. The other calls transforms by id, so that manifest, registry and handler work
 * together.
 */
#include <gtest/gtest.h>

#include "common/log_capture.h"
#include "common/temp_config.h"
#include "plugins/registry.h"
#include "transforms/catalogue.h"

using namespace varnel;
using transforms::ClipboardContent;

// The plugin folders of tests/fixtures/plugins, loaded as start-up loads them.
class PluginFixtures : public ::testing::Test {
protected:
    // The built-ins have to be registered and counted before the plugins load, because the tests
    // use that count as the index of the first plugin transform. The log capture is a member, so
    // it already exists here and receives the warnings of the loading.
    void SetUp() override {
        std::filesystem::create_directories(home_.config_dir());
        std::filesystem::copy(std::filesystem::path(VARNEL_TEST_FIXTURES) / "plugins", home_.config_dir() / "plugins",
                              std::filesystem::copy_options::recursive);
        registry_.register_builtins();
        builtin_count_ = registry_.count();
        plugins::load_plugin_transforms(plugins_, registry_);
    }

    // Tells three bad ends apart: an unknown id, a call that gives no result ("error"), and a
    // result that itself reports failure ("failed").
    std::string run(const std::string& id, const std::string& text) {
        auto transform = registry_.get(id);
        if (!transform) return "not registered: " + id;
        auto r = transform->execute(ClipboardContent::plain(text));
        if (!r) return "error: " + r.error().display();
        return r->success ? r->content->text.value_or("") : "failed: " + r->error.value_or("");
    }

    varnel::testing::TempConfigHome home_;
    varnel::testing::LogCapture logs_{"warn"};
    transforms::TransformRegistry registry_;
    plugins::PluginRegistry plugins_;
    std::size_t builtin_count_ = 0;
};

TEST_F(PluginFixtures, RegistersJsonAndTomlPluginsAfterTheBuiltins) {
    auto listed = registry_.list();
    // Five transforms come from data-tools and eight from text-tools; the broken folder adds none.
    ASSERT_EQ(listed.size(), builtin_count_ + 13);
    for (std::size_t i = 0; i < builtin_count_; ++i) {
        EXPECT_EQ(listed[i].source, transforms::TransformSource::builtin()) << listed[i].id;
    }
    // Folders load in byte order: data-tools, then text-tools.
    EXPECT_EQ(listed[builtin_count_].id, "data-tools.json_to_yaml");
    EXPECT_EQ(listed.back().id, "text-tools.ai_summarize");
    EXPECT_EQ(listed.back().source, transforms::TransformSource::plugin("text-tools"));

    auto manifests = plugins_.manifests();
    EXPECT_EQ(manifests->size(), 2u);
    EXPECT_EQ(manifests->at("text-tools").plugin.author, "Varnel tests");
    EXPECT_EQ(manifests->at("data-tools").dependencies, std::vector<std::string>{"text-tools"});
    EXPECT_EQ(manifests->at("data-tools").transforms[2].config.dump(), R"({"multi_line":true,"since":"2024-01-15"})");

    // The broken folder is reported with the TOML reader's position and line.
    auto warnings = logs_.messages("varnel::plugins::registry");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("broken-tools\": TOML parse error: "), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("at line 9 column"), std::string::npos) << warnings[0];
}

TEST_F(PluginFixtures, EveryNativeHandlerRunsThroughTheRegistry) {
    // Both halves of a run share one pair type: the first holds id and input, the second has the
    // expected outcome in its first place.
    const std::pair<std::string, std::string> runs[][2] = {
        {{"text-tools.uppercase", "stra\xC3\x9F" "e"}, {"STRASSE", ""}},
        {{"text-tools.lowercase", "ABC"}, {"abc", ""}},
        {{"text-tools.reverse", "abc"}, {"cba", ""}},
        {{"text-tools.trim", "  x  "}, {"x", ""}},
        {{"text-tools.base64_encode", "hello"}, {"aGVsbG8=", ""}},
        {{"text-tools.base64_decode", "aGVsbG8="}, {"hello", ""}},
        {{"text-tools.html_to_jsx", "<input disabled>"}, {"<input disabled={true} />", ""}},
        {{"text-tools.ai_summarize", "short"}, {"failed: Text is too short to summarize. Please provide more content.", ""}},
        {{"data-tools.json_to_yaml", R"({"b":1,"a":2})"}, {"a: 2\nb: 1\n", ""}},
        {{"data-tools.yaml_to_json", "b: 1\na: 2"}, {"{\n  \"b\": 1,\n  \"a\": 2\n}", ""}},
        {{"data-tools.json_to_toml", R"({"a":[1,2]})"}, {"a = [\n    1,\n    2,\n]\n", ""}},
        {{"data-tools.csv_to_markdown", "a,b\n1,2"}, {"| a | b |\n| --- | --- |\n| 1 | 2 |", ""}},
        {{"data-tools.csv_to_sql", "a\nx"}, {"INSERT INTO table_name (a) VALUES ('x');", ""}},
    };
    for (const auto& [call, expected] : runs) EXPECT_EQ(run(call.first, call.second), expected.first) << call.first;
    // One bad manifest costs its own folder's transforms but does not stop the other folders from
    // loading.
    EXPECT_EQ(run("broken-tools.uppercase", "x"), "not registered: broken-tools.uppercase");
}

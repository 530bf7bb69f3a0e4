// The network, media and TOML libraries load on first use, from the modules beside the
// program; a program without them still runs everything else.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/run_tool.h"
#include "common/temp_config.h"

using varnel::testing::run_program;

namespace {

// What run-transform needs before main: none of the heavy stacks, nor the TOML
// parser that only plugin manifests need.
TEST(LoadableModules, RunTransformLoadsNoNetworkMediaOrTomlLibraryAtStart) {
    auto run = run_program({"/usr/bin/ldd", VARNEL_RUN_TRANSFORM}, "");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* library : {"libcurl", "libssl", "libcairo", "libpango", "libglib", "libpng", "libjpeg",
                                "libgif", "libwebp", "libtiff", "libZXing", "libqrcodegen", "libsecret",
                                "libtomlplusplus"}) {
        EXPECT_EQ(run.out.find(library), std::string::npos) << library << " in\n" << run.out;
    }
}

// libfyaml is loaded by its helper program alone, whose faults then end only the helper.
TEST(LoadableModules, OnlyTheYamlHelperLinksTheYamlParser) {
    for (const char* program : {VARNEL_RUN_TRANSFORM, VARNEL_INVOKE, VARNEL_TRAY}) {
        auto run = run_program({"/usr/bin/ldd", program}, "");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.find("libfyaml"), std::string::npos) << program << "\n" << run.out;
    }
    auto helper = std::filesystem::path(VARNEL_RUN_TRANSFORM).parent_path() / "varnel-yaml";
    auto run = run_program({"/usr/bin/ldd", helper.string()}, "");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("libfyaml"), std::string::npos) << run.out;
}

// A copy of the program in a folder of its own finds no module beside it.
TEST(LoadableModules, MissingModuleIsAClearErrorAndTouchesNothingElse) {
    varnel::testing::TempConfigHome home;
    auto program = home.root() / "run-transform";
    std::filesystem::copy_file(VARNEL_RUN_TRANSFORM, program);

    auto text = run_program({program.string(), "base64_encode_text", "--raw"}, "hi");
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "aGk=");

    struct Case {
        const char* id;
        std::string input;
    };
    for (const Case& c : {Case{"text_to_qr", "hi"}, Case{"tabular_to_chart", "a,b\n1,2\n"}}) {
        auto run = run_program({program.string(), c.id, "--raw"}, c.input);
        EXPECT_EQ(run.status, 1) << c.id;
        EXPECT_NE(run.err.find("varnel-media.so not loaded"), std::string::npos) << c.id << ": " << run.err;
        EXPECT_NE(run.err.find("cannot open shared object file"), std::string::npos) << c.id << ": " << run.err;
    }

    // A plugin whose manifest is TOML is reported and skipped, the others load.
    std::filesystem::create_directories(home.config_dir());
    std::filesystem::copy(std::filesystem::path(VARNEL_TEST_FIXTURES) / "plugins", home.config_dir() / "plugins",
                          std::filesystem::copy_options::recursive);
    auto plugin = run_program({program.string(), "text-tools.uppercase", "--raw"}, "hi");
    EXPECT_EQ(plugin.status, 0) << plugin.err;
    EXPECT_EQ(plugin.out, "HI");
    EXPECT_NE(plugin.err.find("varnel-toml.so not loaded"), std::string::npos) << plugin.err;
    auto toml_plugin = run_program({program.string(), "data-tools.csv_to_sql", "--raw"}, "n\n1");
    EXPECT_EQ(toml_plugin.status, 1);
    EXPECT_NE(toml_plugin.err.find("Transform not found: data-tools.csv_to_sql"), std::string::npos)
        << toml_plugin.err;

    // Nor the YAML helper; a JSON text takes no parser and still converts.
    auto yaml = run_program({program.string(), "yaml_to_json", "--raw"}, "a: 1\n");
    EXPECT_EQ(yaml.status, 1);
    EXPECT_TRUE(yaml.err.starts_with("Transform error: YAML reader unavailable: the helper ")) << yaml.err;
    EXPECT_NE(yaml.err.find("varnel-yaml cannot be started: No such file or directory"), std::string::npos) << yaml.err;
    auto json = run_program({program.string(), "yaml_to_json", "--raw"}, R"({"a": 1})");
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out, "{\n  \"a\": 1\n}");
}

}  // namespace

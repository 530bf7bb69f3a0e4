// The network and media libraries load on first use, from the modules beside the
// program; a program without them still runs everything else.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/run_tool.h"
#include "common/temp_config.h"

using varnel::testing::run_program;

namespace {

// What run-transform needs before main: none of the heavy stacks.
TEST(LoadableModules, RunTransformLoadsNoNetworkOrMediaLibraryAtStart) {
    auto run = run_program({"/usr/bin/ldd", VARNEL_RUN_TRANSFORM}, "");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* library : {"libcurl", "libssl", "libcairo", "libpango", "libglib", "libpng", "libjpeg",
                                "libgif", "libwebp", "libtiff", "libZXing", "libqrcodegen", "libsecret"}) {
        EXPECT_EQ(run.out.find(library), std::string::npos) << library << " in\n" << run.out;
    }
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
}

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include "common/image_files.h"
#include "common/run_tool.h"
#include "run_builtin.h"

using namespace varnel::testing;
using varnel::transforms::ClipboardContent;

namespace {

const char* const kIds[] = {"json_to_yaml", "yaml_to_json",   "json_to_toml", "csv_to_markdown", "csv_to_sql",
                            "csv_to_json",  "json_to_php", "json_to_csharp", "json_to_csv"};

std::string alias_bomb() {
    std::string text = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
    for (char c = 'b'; c <= 'k'; ++c) {
        std::string p = "*" + std::string(1, static_cast<char>(c - 1));
        text += std::string(1, c) + ": &" + c + " [";
        for (int i = 0; i < 10; ++i) text += (i ? "," : "") + p;
        text += "]\n";
    }
    return text;
}

std::vector<std::string> hostile_texts() {
    std::string all_bytes;
    for (int i = 0; i < 256; ++i) all_bytes.push_back(static_cast<char>(i));
    return {
        std::string(2'000'000, '['),
        std::string(1'000'000, '{'),
        "{\"a\":" + std::string(200'000, '[') + std::string(200'000, ']') + "}",
        std::string(300'000, '9'),
        "[" + std::string(300'000, '9') + ".5e99999]",
        "-" + std::string(100'000, '0'),
        alias_bomb(),
        "\"\\q\" \"\\u12\" \"\\ud800\"",
        std::string("{\"a\": \"\0\", \0 }", 14),
        std::string("a,b\n\0,\"\0\"\n", 11),
        ClipboardContent::from_plain_text(all_bytes).text.value(),
        std::string(500'000, '"') + "," + std::string(500'000, ','),
        "k: " + std::string(100'000, '\'') + "\n",
        "- " + std::string(50'000, '-') + "\n" + std::string(20'000, ' ') + "x",
        std::string(100'000, '\n'),
        "&a [*a, *a]",
        "a,b\n" + std::string(100'000, 'x') + "," + std::string(100'000, '\xE2') + "\n",
    };
}

}  // namespace

TEST(HostileInput, EveryTransformAnswersWithoutCrashingOrHanging) {
    for (const auto& text : hostile_texts()) {
        auto content = ClipboardContent::from_plain_text(text);
        for (const char* id : kIds) {
            Answer answer = run_builtin(id, content);
            if (answer.kind == Answer::Kind::Error) {
                EXPECT_FALSE(answer.text.empty()) << id;
            }
        }
    }
}

TEST(HostileInput, ThroughTheTool) {
    struct Case {
        const char* id;
        std::string input;
        const char* error_start;
    };
    const Case cases[] = {
        {"json_to_yaml", std::string(1'000'000, '['), "Transform error: Invalid JSON: nesting deeper than 128 levels"},
        {"yaml_to_json", alias_bomb(), "Transform error: Invalid YAML: "},
        {"json_to_php", "\"\xFF\xFE\"", ""},
    };
    for (const auto& c : cases) {
        auto run = run_transform(c.id, c.input, true);
        if (*c.error_start) {
            EXPECT_EQ(run.status, 1) << c.id;
            EXPECT_TRUE(run.err.starts_with(c.error_start)) << run.err;
        } else {
            // Invalid bytes are repaired before the transform sees them.
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, "$data = '\uFFFD\uFFFD';");
        }
    }
}

// Hostile image files through every image transform: each fails with its decoder's
// message under the transform's own prefix, and an empty picture takes the paths
// the transforms have for it.
TEST(HostileInput, ImageFiles) {
    namespace images = varnel::testing::images;
    const images::Bytes png = images::png_file(images::pattern(16, 16));
    const images::Bytes pnm = {'P', '6', '\n', '1', '0', '0', ' ', '1', '0', '0', '\n', '2', '5', '5', '\n'};
    const images::Bytes jpeg = images::jpeg_file(images::pattern(64, 64));
    const std::pair<images::Bytes, std::string> broken[] = {
        {pnm, "unknown image format"},  // once decoded from unwritten memory
        {images::png_claiming(png, 8000, 8000), "PNG data ends early"},
        {images::png_claiming(png, 9000, 9000), "image too large"},
        {images::Bytes(png.begin(), png.begin() + 60), "PNG data ends early"},
        {images::Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2)),
         "JPEG data ends early"},
    };
    const std::pair<const char*, const char*> prefixes[] = {
        {"image_web_optimize", "Image optimization failed: "},
        {"background_removal", "Background removal failed: "},
        {"screenshot_to_social", "Screenshot to social failed: "},
    };
    for (const auto& [bytes, message] : broken) {
        auto content = ClipboardContent::with_image(bytes);
        for (auto [id, prefix] : prefixes) {
            EXPECT_EQ(run_builtin(id, content),
                      refusal(std::string(prefix) + "Transform error: Failed to load image: " + message));
        }
        EXPECT_EQ(run_builtin("qr_to_text", content), error("Failed to decode image: " + message));
    }

    auto empty = ClipboardContent::with_image(images::bmp_file(images::BmpSpec{0, 3, 24, 0, 40, {}, {}, {}}));
    EXPECT_EQ(run_builtin("image_web_optimize", empty),
              refusal("Image optimization failed: Transform error: Failed to encode image: image has a side of "
                      "zero pixels"));
    EXPECT_EQ(run_builtin("background_removal", empty),
              refusal("Background removal failed: Transform error: Invalid image dimensions"));
    EXPECT_EQ(run_builtin("screenshot_to_social", empty),
              refusal("Screenshot to social failed: Transform error: Invalid image dimensions"));
    EXPECT_EQ(run_builtin("qr_to_text", empty), refusal("No QR code found in image"));
}

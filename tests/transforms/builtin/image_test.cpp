#include "transforms/builtin/image.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/files.h"
#include "common/image_files.h"
#include "common/png_probe.h"
#include "media_api/png.h"
#include "run_builtin.h"
#include "transforms/builtin/qr.h"

using namespace varnel;
using namespace varnel::transforms;
using namespace varnel::transforms::builtin;
using varnel::testing::decode_rgba;
using varnel::testing::probe_png;

namespace {

namespace png = media_api::png;

std::unique_ptr<TransformHandler> make(std::string_view id) {
    Factory factory = id == "image_web_optimize"   ? make_image_web_optimize
                      : id == "background_removal" ? make_background_removal
                                                   : make_screenshot_to_social;
    return factory(varnel::testing::builtin_info(id));
}

struct Picture {
    std::uint32_t width, height;
    std::vector<std::uint8_t> rgba;
    void set(std::uint32_t x, std::uint32_t y, Pixel p) {
        std::uint8_t* d = &rgba[(std::size_t{y} * width + x) * 4];
        d[0] = p.r, d[1] = p.g, d[2] = p.b, d[3] = p.a;
    }
};

Picture filled(std::uint32_t w, std::uint32_t h, Pixel p) {
    Picture pic{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) pic.set(x, y, p);
    }
    return pic;
}

std::vector<std::uint8_t> as_png(const Picture& pic) {
    return *png::encode({pic.width, pic.height, png::Color::Rgba, png::Level::Fast}, pic.rgba.data());
}

std::vector<std::uint8_t> as_jpeg(const Picture& pic) {
    return varnel::testing::images::jpeg_file({pic.width, pic.height, pic.rgba});
}

// Runs a transform on image bytes and answers the output PNG, failing the test otherwise.
std::vector<std::uint8_t> run_ok(std::string_view id, std::vector<std::uint8_t> bytes) {
    auto result = make(id)->execute(ClipboardContent::with_image(std::move(bytes)));
    if (!result) throw std::runtime_error(result.error().display());
    if (!result->success) throw std::runtime_error(result->error.value_or(""));
    EXPECT_EQ(result->content->content_type, ContentType::image());
    EXPECT_FALSE(result->content->text);
    return *result->content->image;
}

std::vector<int> v(Pixel p) { return {p.r, p.g, p.b, p.a}; }

}  // namespace

TEST(BlendPixelOver, CompositesInSinglePrecision) {
    struct Case {
        Pixel dst, src, expected;
    };
    const Case cases[] = {
        {{10, 20, 30, 0}, {200, 100, 50, 0}, {0, 0, 0, 0}},             // nothing over nothing
        {{10, 20, 30, 255}, {200, 100, 50, 0}, {10, 20, 30, 255}},      // a transparent source leaves the canvas
        {{10, 20, 30, 255}, {200, 100, 50, 255}, {200, 100, 50, 255}},  // an opaque source replaces it
        {{30, 30, 46, 255}, {0, 0, 0, 100}, {18, 18, 27, 255}},         // the shadow darkens by 1 - a / 255
        {{0, 0, 0, 0}, {200, 100, 50, 128}, {200, 100, 50, 128}},       // over nothing the source stays itself
        {{255, 255, 255, 128}, {0, 0, 0, 128}, {84, 84, 84, 191}},
    };
    for (const auto& c : cases) EXPECT_EQ(v(blend_pixel_over(c.dst, c.src)), v(c.expected));
}

TEST(ImageTransforms, AcceptImageBytesWhateverTheDeclaredType) {
    ClipboardContent bytes_as_text = ClipboardContent::plain("x");
    bytes_as_text.image = std::vector<std::uint8_t>{};
    ClipboardContent image_without_bytes{ContentType::image(), std::nullopt, std::nullopt, std::nullopt};
    for (auto id : {"image_web_optimize", "background_removal", "screenshot_to_social"}) {
        auto transform = make(id);
        EXPECT_TRUE(transform->can_handle(bytes_as_text)) << id;
        EXPECT_FALSE(transform->can_handle(image_without_bytes)) << id;
        auto result = transform->execute(image_without_bytes);
        ASSERT_FALSE(result) << id;
        EXPECT_EQ(result.error().display(), "Transform error: No image content");
        EXPECT_EQ(transform->debug().substr(0, transform->debug().find(' ')),
                  std::string(id) == "image_web_optimize"   ? "ImageWebOptimize"
                  : std::string(id) == "background_removal" ? "BackgroundRemoval"
                                                            : "ScreenshotToSocial");
    }
}

TEST(ImageTransforms, UndecodableBytesGiveAFailedOutcomeUnderTheirPrefix) {
    const std::pair<const char*, const char*> cases[] = {
        {"image_web_optimize", "Image optimization failed: Transform error: Failed to load image: "},
        {"background_removal", "Background removal failed: Transform error: Failed to load image: "},
        {"screenshot_to_social", "Screenshot to social failed: Transform error: Failed to load image: "},
    };
    std::vector<std::uint8_t> junk = {0x89, 'P', 'N', 'G', 1, 2, 3};
    for (auto [id, prefix] : cases) {
        auto result = make(id)->execute(ClipboardContent::with_image(junk));
        ASSERT_TRUE(result) << id;
        EXPECT_FALSE(result->success);
        EXPECT_FALSE(result->content);
        ASSERT_TRUE(result->error);
        EXPECT_TRUE(result->error->starts_with(prefix)) << *result->error;
        EXPECT_GT(result->error->size(), std::string_view(prefix).size()) << "decoder message missing";
    }
}

TEST(ImageWebOptimize, FitsLargePicturesIntoTheSingleFloatBox) {
    const std::pair<PictureSize, PictureSize> cases[] = {
        {{3840, 2160}, {1920, 1080}}, {{1921, 1080}, {1919, 1079}},
        {{3000, 1999}, {1919, 1279}}, {{1921, 100}, {1902, 99}},
        {{2127, 2127}, {1919, 1919}}, {{1080, 1921}, {1079, 1919}},
        {{1920, 1920}, {1920, 1920}}, {{100, 50}, {100, 50}},
        {{100000, 1}, {1, 1}},  // the box's height truncates to 0, and the fit follows it
    };
    for (auto [in, out] : cases) {
        EXPECT_EQ(web_optimized_size(in), out) << in.width << "x" << in.height;
    }
}

TEST(ImageWebOptimize, ShrinksWithLanczosAndWritesBestCompressionRgba) {
    // A flat opaque picture stays flat and opaque through the resampler.
    auto out = run_ok("image_web_optimize", as_png(filled(1921, 100, {12, 200, 99, 255})));
    auto header = probe_png(out);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 1902u);
    EXPECT_EQ(header->height, 99u);
    EXPECT_EQ(header->colour_type, 6);
    EXPECT_EQ(header->bit_depth, 8);
    EXPECT_EQ(header->zlib_level, 3);
    auto pixels = decode_rgba(out);
    for (std::uint32_t y = 0; y < 99; y += 7) {
        for (std::uint32_t x = 0; x < 1902; x += 13)
            ASSERT_EQ(pixels.pixel(x, y), (std::vector<int>{12, 200, 99, 255}));
    }
}

TEST(ImageWebOptimize, KeepsSmallPicturesPixelForPixelAndTurnsJpegIntoPng) {
    Picture pic = filled(40, 30, {0, 0, 0, 255});
    for (std::uint32_t y = 0; y < 30; ++y) {
        for (std::uint32_t x = 0; x < 40; ++x)
            pic.set(x, y, {std::uint8_t(x * 6), std::uint8_t(y * 8), 77, std::uint8_t(x + y)});
    }
    auto out = run_ok("image_web_optimize", as_png(pic));
    auto same = decode_rgba(out);
    EXPECT_TRUE(std::equal(pic.rgba.begin(), pic.rgba.end(), same.image.pixels.get()));
    EXPECT_EQ(probe_png(out)->zlib_level, 3);

    auto from_jpeg = run_ok("image_web_optimize", as_jpeg(filled(64, 48, {200, 40, 40, 255})));
    auto header = probe_png(from_jpeg);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 64u);
    EXPECT_EQ(header->height, 48u);
    EXPECT_EQ(header->colour_type, 6);
    auto decoded = decode_rgba(from_jpeg);
    auto centre = decoded.pixel(32, 24);
    EXPECT_NEAR(centre[0], 200, 4);
    EXPECT_NEAR(centre[1], 40, 4);
    EXPECT_EQ(centre[3], 255);
}

TEST(BackgroundRemoval, KeysAlphaOnTheDistanceFromTheCornerColour) {
    // Corners (100, 100, 100); the pixels in between step away from it along red.
    Picture pic = filled(8, 3, {100, 100, 100, 255});
    const std::pair<std::uint8_t, int> steps[] = {{129, 0}, {130, 0}, {131, 8}, {145, 127}, {159, 246}, {160, 255}};
    for (std::uint32_t i = 0; i < 6; ++i) pic.set(i + 1, 1, {steps[i].first, 100, 100, 255});
    pic.set(3, 0, {250, 10, 10, 0});  // a transparent input pixel keeps its colour and gets a keyed alpha
    auto out = run_ok("background_removal", as_png(pic));
    auto header = probe_png(out);
    EXPECT_EQ(header->colour_type, 6);
    EXPECT_EQ(header->zlib_level, 0);
    auto px = decode_rgba(out);
    for (std::uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(px.pixel(i + 1, 1), (std::vector<int>{steps[i].first, 100, 100, steps[i].second})) << i;
    }
    EXPECT_EQ(px.pixel(0, 0), (std::vector<int>{100, 100, 100, 0}));
    EXPECT_EQ(px.pixel(3, 0), (std::vector<int>{250, 10, 10, 255}));
}

TEST(BackgroundRemoval, FlatAndSinglePixelPicturesBecomeTransparent) {
    for (auto [w, h] : {std::pair{5u, 4u}, std::pair{1u, 1u}}) {
        auto px = decode_rgba(run_ok("background_removal", as_png(filled(w, h, {31, 62, 93, 255}))));
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) EXPECT_EQ(px.pixel(x, y), (std::vector<int>{31, 62, 93, 0}));
        }
    }
    // The corner sums are divided by 4 with truncation: red (0 + 3 + 0 + 3) >> 2 = 1, so the middle
    // pixel's distance is 60 (rounding would give 59 and alpha 246).
    Picture row = filled(3, 1, {0, 0, 0, 255});
    row.set(1, 0, {61, 0, 0, 255});
    row.set(2, 0, {3, 0, 0, 255});
    EXPECT_EQ(decode_rgba(run_ok("background_removal", as_png(row))).pixel(1, 0)[3], 255);
    EXPECT_EQ(decode_rgba(run_ok("background_removal", as_jpeg(filled(16, 16, {90, 90, 90, 255})))).pixel(8, 8)[3], 0);
}

namespace {

// The canvas background of row y of a picture h pixels high.
Pixel gradient(std::uint32_t y, std::uint32_t canvas_h) {
    float t = static_cast<float>(y) / static_cast<float>(canvas_h);
    float u = 1.0f - t;
    auto c1 = static_cast<std::uint8_t>(u * 30.0f + t * 17.0f);
    auto c2 = static_cast<std::uint8_t>(u * 46.0f + t * 27.0f);
    return {c1, c1, c2, 255};
}

// The shadow's alpha at distance e from the nearest edge of its square.
std::uint8_t shadow_alpha(std::uint32_t e) {
    return e >= 20 ? 100 : static_cast<std::uint8_t>(static_cast<float>(e) / 20.0f * 100.0f);
}

Pixel shadowed(std::uint32_t canvas_y, std::uint32_t canvas_h, std::uint32_t e) {
    return blend_pixel_over(gradient(canvas_y, canvas_h), {0, 0, 0, shadow_alpha(e)});
}

}  // namespace

TEST(ScreenshotToSocial, FramesThePictureWithGradientShadowAndRoundedCorners) {
    auto out = run_ok("screenshot_to_social", as_png(filled(100, 50, {255, 0, 0, 255})));
    auto header = probe_png(out);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 240u);
    EXPECT_EQ(header->height, 190u);
    EXPECT_EQ(header->colour_type, 6);
    EXPECT_EQ(header->zlib_level, 0);
    auto px = decode_rgba(out);
    EXPECT_EQ(px.pixel(0, 0), (std::vector<int>{30, 30, 46, 255}));
    EXPECT_EQ(px.pixel(5, 189), v(gradient(189, 190)));
    // Radius min(50, 25, 12) = 12: the outermost corner pixel and its diagonal neighbour are cut,
    // the pixel 12 px along the top edge is kept.
    EXPECT_EQ(px.pixel(60, 60), v(gradient(60, 190)));
    EXPECT_EQ(px.pixel(61, 61), v(gradient(61, 190)));
    EXPECT_EQ(px.pixel(72, 60), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(px.pixel(159, 109), v(shadowed(109, 190, 8)));  // bottom-right corner cut: the shadow shows
    EXPECT_EQ(px.pixel(110, 85), (std::vector<int>{255, 0, 0, 255}));
    // The shadow square starts at (68, 68): below the picture at shadow position (50, 42), 7 px from its
    // bottom edge; right of it at (97, 12), 2 px from its right edge.
    EXPECT_EQ(px.pixel(118, 110), v(shadowed(110, 190, 7)));
    EXPECT_EQ(px.pixel(165, 80), v(shadowed(80, 190, 2)));
    EXPECT_EQ(px.pixel(118, 100), (std::vector<int>{255, 0, 0, 255}));  // the opaque picture covers it
}

TEST(ScreenshotToSocial, TransparentPixelsShowTheShadowAndOnePixelHasNoCorner) {
    auto out = run_ok("screenshot_to_social", as_png(filled(30, 30, {9, 9, 9, 0})));
    auto px = decode_rgba(out);
    // Picture position (10, 10) is 2 px into the shadow's own square (8 px offset): alpha 10.
    EXPECT_EQ(px.pixel(70, 70), v(shadowed(70, 170, 2)));
    // Half transparent pixels blend over gradient and shadow.
    auto half = decode_rgba(run_ok("screenshot_to_social", as_png(filled(30, 30, {200, 100, 0, 128}))));
    EXPECT_EQ(half.pixel(80, 80), v(blend_pixel_over(shadowed(80, 170, 12), {200, 100, 0, 128})));

    auto one = decode_rgba(run_ok("screenshot_to_social", as_jpeg(filled(1, 1, {250, 250, 250, 255}))));
    EXPECT_EQ(one.image.width, 141u);
    EXPECT_EQ(one.image.height, 141u);
    EXPECT_NEAR(one.pixel(60, 60)[0], 250, 3);  // radius 0: the only pixel is kept
    EXPECT_EQ(shadow_alpha(0), 0);
    EXPECT_EQ(one.pixel(68, 68), v(gradient(68, 141)));  // its shadow has alpha 0
}

TEST(ScreenshotToSocial, RefusesACanvasTheWriterCannotTakeBeforeDrawingIt) {
    auto result =
        make("screenshot_to_social")->execute(ClipboardContent::with_image(as_png(filled(1, 999'861, {1, 2, 3, 255}))));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->success);
    EXPECT_EQ(result->error,
              "Screenshot to social failed: Transform error: Failed to encode PNG: image height exceeds "
              "the PNG writer's limit");
}

// A 34-byte GIF (found by fuzzing) whose 2055 x 16163 screen holds one empty
// frame: a transparent 33-megapixel picture that every image transform must get
// through in time linear in its pixels, with the answer it gives any such picture.
TEST(ImageTransforms, TakeAScreenSizedGifWithAnEmptyFrame) {
    const std::string file = varnel::testing::fixture_text("images/gif-tall-screen-empty-frame.gif");
    const std::vector<std::uint8_t> gif(file.begin(), file.end());
    ASSERT_EQ(gif.size(), 34u);

    const PictureSize fitted = web_optimized_size({2055, 16163});
    auto small = decode_rgba(run_ok("image_web_optimize", gif));
    ASSERT_EQ(small.image.width, fitted.width);
    ASSERT_EQ(small.image.height, fitted.height);
    EXPECT_EQ(small.pixel(fitted.width / 2, fitted.height / 2), (std::vector<int>{0, 0, 0, 0}));

    auto keyed = probe_png(run_ok("background_removal", gif));
    ASSERT_TRUE(keyed);
    EXPECT_EQ(keyed->width, 2055u);
    EXPECT_EQ(keyed->height, 16163u);

    auto framed = probe_png(run_ok("screenshot_to_social", gif));
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed->width, 2055u + 140);
    EXPECT_EQ(framed->height, 16163u + 140);

    auto qr = make_qr_to_text(varnel::testing::builtin_info("qr_to_text"))->execute(ClipboardContent::with_image(gif));
    ASSERT_TRUE(qr);
    EXPECT_EQ(qr->error, "No QR code found in image");
}

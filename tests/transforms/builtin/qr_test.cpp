/*
 * Tests the two QR transforms against each other and against outside references. Text is rendered
 * to a PNG, whose header and pixels are checked directly, and then read back by qr_to_text, by
 * zbarimg or after conversion to JPEG. The small helpers build a handler, run it and reduce the
 * result to something comparable. The tests keep apart two kinds of failure: an error in the
 * Result, and a delivered outcome whose success is false.
 */
#include "transforms/builtin/qr.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/image_files.h"
#include "common/png_probe.h"
#include "common/run_tool.h"
#include "media_api/image_decode.h"
#include "media_api/png.h"
#include "run_builtin.h"

using namespace varnel;
using namespace varnel::transforms;
using namespace varnel::transforms::builtin;
using varnel::testing::probe_png;

namespace {

// Any id other than text_to_qr yields the reader.
std::unique_ptr<TransformHandler> make(std::string_view id) {
    auto info = varnel::testing::builtin_info(id);
    return id == "text_to_qr" ? make_text_to_qr(info) : make_qr_to_text(info);
}

// Throws on failure because a gtest ASSERT cannot be used in a function that returns a value;
// gtest reports the exception as a failure of the calling test.
std::vector<std::uint8_t> qr_png(const std::string& text) {
    auto result = make("text_to_qr")->execute(ClipboardContent::plain(text));
    if (!result || !result->success) throw std::runtime_error("text_to_qr failed");
    EXPECT_EQ(result->content->content_type, ContentType::image());
    return *result->content->image;
}

// Hands back the untouched Result, so callers can tell an error from a failed outcome.
Result<TransformResult> read_qr(std::vector<std::uint8_t> image) {
    return make("qr_to_text")->execute(ClipboardContent::with_image(std::move(image)));
}

varnel::testing::Answer read_ok(std::vector<std::uint8_t> image) {
    return varnel::testing::answer_of(read_qr(std::move(image)));
}

// The process id in the name keeps test processes running at the same time apart. The temporary
// stream closes at the end of its statement, so the file is complete when the path is returned.
// The caller removes it.
std::filesystem::path temp_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    auto path = std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-" + name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace

TEST(TextToQr, EmptyTextGivesVersionOneWithAWhiteQuietZone) {
    auto png = qr_png("");
    auto header = probe_png(png);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 2320u);  // (21 + 8) × 80
    EXPECT_EQ(header->height, 2320u);
    EXPECT_EQ(header->colour_type, 0);
    EXPECT_EQ(header->bit_depth, 8);
    EXPECT_EQ(header->zlib_level, 0);
    auto grey = media_api::image::decode(png, media_api::image::Layout::GreyOrRgb);
    ASSERT_TRUE(grey);
    const std::uint8_t* p = grey->pixels.get();
    // Pixels are read as one byte each, row after row, 2320 to a row.
    auto at = [&](std::uint32_t x, std::uint32_t y) { return p[std::size_t{y} * 2320 + x]; };
    // The quiet zone is 4 modules of 80 px, so pixels 0 to 319 from each edge must be white. The
    // four checks sample the top, bottom, left and right bands; the steps of 3 and 7 keep the
    // number of checks down.
    for (std::uint32_t a = 0; a < 2320; a += 3) {
        for (std::uint32_t band = 0; band < 320; band += 7) {
            ASSERT_EQ(at(a, band), 255);
            ASSERT_EQ(at(a, 2319 - band), 255);
            ASSERT_EQ(at(band, a), 255);
            ASSERT_EQ(at(2319 - band, a), 255);
        }
    }
    // The finder pattern's outer ring: 7 dark modules of 80 px from (320, 320), then the light separator.
    for (std::uint32_t x = 320; x < 320 + 7 * 80; x += 20) EXPECT_EQ(at(x, 320), 0) << x;
    // These points sit on either side of module edges: x = 880 is the first pixel of the separator
    // and x = 319 the last of the quiet zone. A symbol shifted by one pixel would fail.
    EXPECT_EQ(at(320 + 7 * 80, 320), 255);
    EXPECT_EQ(at(319, 320), 255);
    EXPECT_EQ(at(320 + 80, 320 + 80), 255);  // the ring's light inside
    EXPECT_EQ(at(320 + 80, 320 + 79), 0);
}

TEST(TextToQr, RoundTripsThroughTheReaderWithoutTrimming) {
    // The texts include digits only, QR's alphanumeric set, and bytes beyond ASCII. The last
    // literal is split because the letter e is a hex digit and would otherwise be taken into the
    // \x9F escape.
    const std::string texts[] = {
        "hello",
        "https://example.com/a?b=c&d=e",
        "0123456789",
        "HELLO WORLD $%*+-./:",
        "two lines\nand a newline\n",
        "  spaces around  ",
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x80\x93 \xE2\x9C\x93",
    };
    for (const auto& text : texts) EXPECT_EQ(read_ok(qr_png(text)), varnel::testing::text(text));
}

// An independent reader catches mistakes that the writer and the project's own reader might share.
// With --raw, zbarimg prints the payload followed by a newline.
TEST(TextToQr, ZbarimgReadsWhatItMakes) {
    const std::string text = "Varnel QR 42: https://example.com/x";
    auto path = temp_file("qr.png", qr_png(text));
    auto run = varnel::testing::run_program({"/usr/bin/zbarimg", "-q", "--raw", path.string()}, "");
    std::filesystem::remove(path);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, text + "\n");
}

TEST(TextToQr, FillsVersionFortyAndRefusesOneByteMore) {
    // Version 40 has 177 modules a side, so the width is (177 + 8) × 80 = 14800.
    auto png = qr_png(std::string(2331, 'a'));
    auto header = probe_png(png);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 14800u);
    EXPECT_EQ(header->height, 14800u);

    auto refused = make("text_to_qr")->execute(ClipboardContent::plain(std::string(2332, 'a')));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "Transform error: Failed to generate QR code: data too long");
}

// Pictures past the decoder's pixel cap (from version 19 on) read back too, up to
// the largest version in each mode.
TEST(TextToQr, EveryVersionReadsBack) {
    // Cycles through the 94 printable ASCII characters from '!' to '~'. The i / 7 term shifts the
    // sequence so that it does not simply repeat every 94 characters: i = 7 gives (259 + 1) % 94 =
    // 72, the letter i.
    auto letters = [](std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += static_cast<char>('!' + (i * 37 + i / 7) % 94);
        return out;
    };
    std::string digits;
    // 5596 digits fill version 40 in numeric mode, as 2331 bytes do in byte mode.
    for (int i = 0; i < 5596; ++i) digits += static_cast<char>('0' + (i * 7) % 10);
    const std::string texts[] = {letters(600), letters(1400), letters(2331), digits};
    for (const auto& text : texts) {
        auto png = qr_png(text);
        EXPECT_EQ(read_ok(png), varnel::testing::text(text)) << text.size() << " bytes, " << png.size();
    }
}

TEST(TextToQr, NeedsText) {
    ClipboardContent no_text{ContentType::plain_text(), std::nullopt, std::nullopt, std::nullopt};
    auto result = make("text_to_qr")->execute(no_text);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), "Transform error: No text content");
    EXPECT_TRUE(make("text_to_qr")->can_handle(ClipboardContent::plain("x")));
}

TEST(QrToText, ReadsJpegToo) {
    auto grey = media_api::image::decode(qr_png("from a jpeg"), media_api::image::Layout::GreyOrRgb);
    ASSERT_TRUE(grey);
    // The pixels are passed on below as a one-channel picture, so a three-channel decode would be
    // misread.
    ASSERT_EQ(grey->channels, 1);
    auto jpeg = varnel::testing::images::jpeg_file(grey->width, grey->height, 1, grey->pixels.get(), false, 80);
    EXPECT_EQ(read_ok(jpeg), varnel::testing::text("from a jpeg"));
}

TEST(QrToText, OutcomesAndErrors) {
    // No symbol at all is a failed outcome, not an error.
    std::vector<std::uint8_t> white(200 * 200, 255);
    namespace png = media_api::png;
    auto blank = *png::encode({200, 200, png::Color::Gray, png::Level::Fast}, white.data());
    auto none = read_qr(blank);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->success);
    EXPECT_EQ(none->error, "No QR code found in image");
    EXPECT_FALSE(none->content);

    // A payload that is not UTF-8 is refused rather than guessed at.
    auto latin = render_qr_png(std::vector<std::uint8_t>{0xFF, 0xFE, 'a'});
    ASSERT_TRUE(latin);
    auto not_utf8 = read_qr(*latin);
    ASSERT_FALSE(not_utf8);
    EXPECT_EQ(not_utf8.error().display(), "Transform error: Failed to decode QR code: EncodingError");

    auto junk = read_qr({1, 2, 3, 4, 5});
    ASSERT_FALSE(junk);
    EXPECT_TRUE(junk.error().display().starts_with("Transform error: Failed to decode image: "))
        << junk.error().display();
    // text() comes without the "Transform error: " prefix, so a greater length proves that a
    // reason follows the fixed words.
    EXPECT_GT(junk.error().text().size(), std::string_view("Failed to decode image: ").size());

    ClipboardContent image_without_bytes{ContentType::image(), std::nullopt, std::nullopt, std::nullopt};
    auto empty = make("qr_to_text")->execute(image_without_bytes);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().display(), "Transform error: No image content");

    // The content type decides, not the presence of bytes: a valid picture attached to plain text
    // is not accepted.
    ClipboardContent bytes_as_text = ClipboardContent::plain("x");
    bytes_as_text.image = blank;
    EXPECT_FALSE(make("qr_to_text")->can_handle(bytes_as_text));
    EXPECT_TRUE(make("qr_to_text")->can_handle(ClipboardContent::with_image(blank)));
}

TEST(QrTransforms, RunThroughTheTool) {
    // The record carries the picture as an array of byte values, and the eight expected here are
    // the PNG signature.
    auto run = varnel::testing::run_transform("text_to_qr", "tool");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with(R"({"success":true,"content":{"content_type":"Image","text":null,"html":null,)"
                                    R"("image":[137,80,78,71,13,10,26,10,)"))
        << run.out.substr(0, 200);
}

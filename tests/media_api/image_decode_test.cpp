/*
 * Builds picture files in memory, decodes them with image::decode and compares size, channels and
 * pixels, or the error text. The layout asked for decides the channels: Rgba gives four, Rgb
 * three, and GreyOrRgb one for grey sources and three for colour. Tests of good files go through
 * decode_ok and those of bad files through decode_error, so an unexpected outcome of either kind
 * shows up in the failure text. The later tests cover truncated files, false size claims and where
 * library messages go.
 */
#include "media_api/image_decode.h"

#include <gtest/gtest.h>

#include "common/files.h"
#include "common/image_files.h"
#include "common/log_capture.h"

using namespace varnel::media_api;
using namespace varnel::testing::images;
using image::Layout;

namespace {

std::vector<int> pixel(const image::Image& img, std::uint32_t x, std::uint32_t y) {
    // Rows follow each other without padding, so pixel (2, 1) of a 21-wide RGBA picture starts at
    // (21 + 2) * 4 = 92. The widening to size_t comes before the multiplication, which keeps large
    // pictures from overflowing 32 bits. x and y are not checked.
    const std::uint8_t* p = img.pixels.get() + (std::size_t{y} * img.width + x) * img.channels;
    return std::vector<int>(p, p + img.channels);
}

image::Image decode_ok(const Bytes& bytes, Layout layout = Layout::Rgba) {
    auto decoded = image::decode(bytes, layout);
    // Throwing ends the calling test as failed with the decoder's message, so callers can use the
    // picture without a check.
    if (!decoded) throw std::runtime_error("decode failed: " + decoded.error());
    return std::move(*decoded);
}

std::string decode_error(const Bytes& bytes, Layout layout = Layout::Rgba) {
    auto decoded = image::decode(bytes, layout);
    // Success becomes a text such as "decoded 4x4", which matches no expected error and tells what
    // came out.
    return decoded ? "decoded " + std::to_string(decoded->width) + "x" + std::to_string(decoded->height)
                   : decoded.error();
}

// A grey TIFF written by hand: its one strip is said to hold every row, and the
// file ends after the directory.
Bytes tiff_claiming(std::uint32_t w, std::uint32_t h) {
    // Little-endian TIFF header, followed by the offset of the directory, which starts right after
    // these eight bytes.
    Bytes b = {'I', 'I', 42, 0};
    put32le(b, 8);
    // Each entry is tag, type and value, in the ascending tag order TIFF asks for. The strip
    // offset 122 is the end of the directory: 8 header bytes, 2 for the count, 9 entries of 12
    // bytes and 4 for the next offset. Adding an entry means changing both the 9 and the 122.
    const std::uint32_t entries[][3] = {{256, 4, w}, {257, 4, h},   {258, 3, 8},     {259, 3, 1},    {262, 3, 1},
                                        {273, 4, 122}, {277, 3, 1}, {278, 4, h}, {279, 4, w * h}};
    put16le(b, 9);
    for (const auto& e : entries) {
        put16le(b, e[0]), put16le(b, e[1]), put32le(b, 1);
        // Type 3 is a 16-bit value, which sits in the first half of the four-byte field; type 4
        // fills it.
        if (e[1] == 3) put16le(b, e[2]), put16le(b, 0);
        else put32le(b, e[2]);
    }
    // A next-directory offset of zero ends the file's list of pictures.
    put32le(b, 0);
    // Leaves 64 bytes of samples, far fewer than the w * h the strip entry claims.
    b.resize(122 + 64, 7);
    return b;
}

}  // namespace

TEST(ImageDecode, ReadsEveryLosslessFormatExactlyInEveryLayout) {
    const Rgba pic = pattern(21, 13);
    // The TIFF cases are built from this opaque picture and must be compared with it, not with
    // pic.
    const Rgba opaque = pattern(21, 13, true);
    const Indexed few = indexed(21, 13);
    struct Case {
        const char* name;
        Bytes bytes;
        // A reference, so the pictures above have to outlive the table.
        const Rgba& expected;
    };
    const Case cases[] = {
        {"png", png_file(pic), pic},
        {"interlaced png", png_file(pic, true), pic},
        {"gif", gif_of(few), few.rgba},
        {"interlaced gif", gif_of(few, true), few.rgba},
        {"webp", webp_file(pic), pic},
        {"tiff", tiff_file(opaque), opaque},
        {"tiff lzw", tiff_file(opaque, COMPRESSION_LZW), opaque},
        {"tiff deflate", tiff_file(opaque, COMPRESSION_ADOBE_DEFLATE), opaque},
        {"bmp", bmp_file(pic), pic},
        {"ico", ico_file({{21, 13, 32, icon_dib(pic)}}), pic},
        {"ico with png", ico_file({{21, 13, 32, png_file(pic)}}), pic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rgba = decode_ok(c.bytes, Layout::Rgba);
        ASSERT_EQ(rgba.width, 21u);
        ASSERT_EQ(rgba.height, 13u);
        ASSERT_EQ(rgba.channels, 4);
        // The comparison reads as many bytes as the expected picture has, which is why size and
        // channels are asserted first.
        EXPECT_TRUE(std::equal(c.expected.data.begin(), c.expected.data.end(), rgba.pixels.get()));
        for (Layout layout : {Layout::Rgb, Layout::GreyOrRgb}) {
            auto rgb = decode_ok(c.bytes, layout);
            ASSERT_EQ(rgb.channels, 3);
            for (std::size_t i = 0; i < std::size_t{21} * 13; ++i) {
                // Without an alpha channel the colours must stay as they were: alpha is dropped,
                // not blended into them. Every fourth expected byte is skipped.
                ASSERT_TRUE(std::equal(&c.expected.data[i * 4], &c.expected.data[i * 4 + 3], &rgb.pixels[i * 3])) << i;
            }
        }
    }
}

TEST(ImageDecode, ConvertsDepthsPalettesAndGreyAsDocumented) {
    // 16-bit RGB keeps the high byte of each sample.
    auto deep = decode_ok(png_file(PngSpec{2, 1, PNG_COLOR_TYPE_RGB, 16, false, {}, {},
                                           {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF, 0x00, 0x01, 0x80, 0x00, 0x7F, 0xFF}}));
    // The samples of this pixel are 0x1234, 0xABCD and 0xFFFF, big-endian as PNG stores them; an
    // alpha of 255 is added.
    EXPECT_EQ(pixel(deep, 0, 0), (std::vector<int>{0x12, 0xAB, 0xFF, 255}));
    EXPECT_EQ(pixel(deep, 1, 0), (std::vector<int>{0x00, 0x80, 0x7F, 255}));

    // A palette with transparency: tRNS gives the alpha of the first entries, the rest are opaque.
    PngSpec palette{3, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}}, {0, 128}, {0, 1, 2}};
    auto keyed = decode_ok(png_file(palette));
    // Two alpha values for three colours: index 0 gets 0, index 1 gets 128, and index 2 has none
    // and becomes 255.
    EXPECT_EQ(pixel(keyed, 0, 0), (std::vector<int>{10, 20, 30, 0}));
    EXPECT_EQ(pixel(keyed, 1, 0), (std::vector<int>{40, 50, 60, 128}));
    EXPECT_EQ(pixel(keyed, 2, 0), (std::vector<int>{70, 80, 90, 255}));
    // A palette counts as colour, so the grey layout gives three channels and loses the alpha.
    EXPECT_EQ(pixel(decode_ok(png_file(palette), Layout::GreyOrRgb), 1, 0), (std::vector<int>{40, 50, 60}));

    // Grey with alpha: equal R, G and B with the alpha, or one channel for the grey layout.
    Bytes grey_alpha = png_file(PngSpec{2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {}, {}, {90, 7, 200, 255}});
    // The four bytes are two pixels of grey and alpha: 90 with 7, then 200 with 255.
    EXPECT_EQ(pixel(decode_ok(grey_alpha), 0, 0), (std::vector<int>{90, 90, 90, 7}));
    auto grey = decode_ok(grey_alpha, Layout::GreyOrRgb);
    ASSERT_EQ(grey.channels, 1);
    EXPECT_EQ(pixel(grey, 1, 0), (std::vector<int>{200}));
    EXPECT_EQ(pixel(decode_ok(grey_alpha, Layout::Rgb), 0, 0), (std::vector<int>{90, 90, 90}));

    // 1-bit grey widens to 0 and 255.
    auto bits = decode_ok(png_file(PngSpec{3, 1, PNG_COLOR_TYPE_GRAY, 1, false, {}, {}, {0b10100000}}), Layout::GreyOrRgb);
    // The three leading bits 1, 0, 1 are the pixels; the other five only fill the byte.
    EXPECT_EQ(std::vector<int>(bits.pixels.get(), bits.pixels.get() + 3), (std::vector<int>{255, 0, 255}));
}

TEST(ImageDecode, ReadsJpegInEveryColourSpace) {
    Rgba smooth = pattern(40, 24, true);
    // Sets every blue sample to 90. JPEG is lossy, and a smoother picture keeps the decoded values
    // within the tolerance used below.
    for (std::size_t i = 2; i < smooth.data.size(); i += 4) smooth.data[i] = 90;
    for (bool progressive : {false, true}) {
        auto rgba = decode_ok(jpeg_file(smooth, progressive));
        ASSERT_EQ(rgba.width, 40u);
        ASSERT_EQ(rgba.height, 24u);
        // Looks at columns 3, 12, 21, 30 and 39 of one row; JPEG has no alpha, so it has to come
        // back as 255.
        for (std::uint32_t x = 3; x < 40; x += 9) {
            auto got = pixel(rgba, x, 12);
            auto want = smooth.pixel(x, 12);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 6) << x << " " << c;
            EXPECT_EQ(got[3], 255);
        }
    }
    std::vector<std::uint8_t> grey_samples(32 * 16, 77);
    auto grey = decode_ok(jpeg_file(32, 16, 1, grey_samples.data()), Layout::GreyOrRgb);
    ASSERT_EQ(grey.channels, 1);
    EXPECT_NEAR(pixel(grey, 5, 5)[0], 77, 1);
    // The same grey file in the default layout has four channels, the last filled with 255.
    EXPECT_EQ(pixel(decode_ok(jpeg_file(32, 16, 1, grey_samples.data())), 5, 5)[3], 255);

    // Adobe CMYK is stored inverted: full "ink" values of C, Y and K mean magenta here,
    // as every viewer shows such a file.
    std::vector<std::uint8_t> cmyk;
    for (int i = 0; i < 16 * 16; ++i) cmyk.insert(cmyk.end(), {255, 0, 255, 255});
    auto magenta = decode_ok(jpeg_file(16, 16, 4, cmyk.data()), Layout::Rgb);
    auto p = pixel(magenta, 8, 8);
    // With inverted values each colour is ink times K over 255: red 255 * 255 / 255 = 255, green 0
    // * 255 / 255 = 0, blue 255.
    EXPECT_NEAR(p[0], 255, 3);
    EXPECT_NEAR(p[1], 0, 3);
    EXPECT_NEAR(p[2], 255, 3);
}

TEST(ImageDecode, TakesTheFirstFrameOfAnimationsOnATransparentScreen) {
    const Indexed few = indexed(6, 4);
    // Frame one covers part of the screen and has a transparent colour; frame two covers all of it.
    GifFrame first{2, 1, 3, 2, {0, 1, 2, 3, 4, 5}, 4, false};
    // Fills all 48 pixels with one opaque colour; if this frame were drawn as well, the
    // transparent checks below would fail.
    GifFrame second{0, 0, 8, 6, std::vector<std::uint8_t>(48, 7), -1, false};
    auto gif = decode_ok(gif_file(8, 6, few.colours, {first, second}));
    ASSERT_EQ(gif.width, 8u);
    ASSERT_EQ(gif.height, 6u);
    EXPECT_EQ(pixel(gif, 0, 0), (std::vector<int>{0, 0, 0, 0}));
    // Index 0 of the palette, at the frame's top-left corner; the next check is index 5, at its
    // bottom-right.
    EXPECT_EQ(pixel(gif, 2, 1), (std::vector<int>{0, 255, 3, 255}));
    EXPECT_EQ(pixel(gif, 4, 2), (std::vector<int>{80, 210, 28, 255}));
    EXPECT_EQ(pixel(gif, 3, 2), (std::vector<int>{0, 0, 0, 0}));  // the transparent index
    EXPECT_EQ(pixel(gif, 7, 5), (std::vector<int>{0, 0, 0, 0}));

    const Rgba a = pattern(10, 7), b = pattern(10, 7, true);
    auto webp = decode_ok(webp_animation({a, b}));
    ASSERT_EQ(webp.width, 10u);
    // The two frames differ in how they were built, and only the first one's pixels may come back.
    EXPECT_TRUE(std::equal(a.data.begin(), a.data.end(), webp.pixels.get()));

    // A 244-byte animation with a 60-megapixel screen and small frames (found by
    // fuzzing): only the first frame is decoded, not two screens' worth of pixels.
    const std::string wide = varnel::testing::fixture_text("images/webp-wide-screen-small-frames.webp");
    const Bytes wide_bytes(wide.begin(), wide.end());
    ASSERT_EQ(wide_bytes.size(), 244u);
    auto wide_screen = image::decode(wide_bytes, Layout::GreyOrRgb);
    ASSERT_TRUE(wide_screen) << wide_screen.error();
    // 2,883,591 x 21 is 60,555,411 pixels, below the 64,000,000 of an 8000 x 8000 picture that the
    // size check still lets through, so the decode has to succeed.
    EXPECT_EQ(wide_screen->width, 2883591u);
    EXPECT_EQ(wide_screen->height, 21u);

    // A first frame smaller than the screen: the rest of the screen stays transparent.
    const Rgba small = pattern(5, 3);
    for (Layout layout : {Layout::Rgba, Layout::Rgb}) {
        // The 5 x 3 frame at (4, 2) covers columns 4 to 8 and rows 2 to 4 of the 12 x 9 screen.
        auto placed = decode_ok(webp_animation_at(12, 9, small, 4, 2), layout);
        ASSERT_EQ(placed.width, 12u);
        ASSERT_EQ(placed.height, 9u);
        const int channels = layout == Layout::Rgba ? 4 : 3;
        for (std::uint32_t y = 0; y < 9; ++y) {
            for (std::uint32_t x = 0; x < 12; ++x) {
                const bool inside = x >= 4 && x < 9 && y >= 2 && y < 5;
                auto want = inside ? small.pixel(x - 4, y - 2) : std::vector<int>{0, 0, 0, 0};
                // Cuts the alpha for the three-channel layout, where the uncovered part of the
                // screen must therefore be black.
                want.resize(channels);
                EXPECT_EQ(pixel(placed, x, y), want) << x << "," << y << " in " << channels << " channels";
            }
        }
    }
}

TEST(ImageDecode, ReadsTiffGreyDeepAndWithAlpha) {
    // 16-bit grey, one channel for the grey layout.
    std::vector<std::uint16_t> samples = {0, 0x8000, 0xFFFF, 0x1234};
    // Copies the four samples as eight bytes in the machine's own byte order.
    Bytes rows(reinterpret_cast<std::uint8_t*>(samples.data()), reinterpret_cast<std::uint8_t*>(samples.data() + 4));
    auto grey = decode_ok(tiff_file(TiffSpec{4, 1, 1, 16, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 1, rows}),
                          Layout::GreyOrRgb);
    ASSERT_EQ(grey.channels, 1);
    EXPECT_EQ(pixel(grey, 0, 0)[0], 0);
    // 0x8000 lies midway between 127 and 128 when scaled by 257, and its high byte is 128, so
    // either way of reducing it passes.
    EXPECT_NEAR(pixel(grey, 1, 0)[0], 128, 1);
    EXPECT_EQ(pixel(grey, 2, 0)[0], 255);
    // Unassociated alpha comes back unassociated (within rounding), not premultiplied.
    auto alpha = decode_ok(tiff_file(TiffSpec{2, 1, 4, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, 1,
                                              {200, 100, 50, 128, 10, 20, 30, 255}}));
    auto p = pixel(alpha, 0, 0);
    // Multiplying by alpha and dividing again loses a little: 200 * 128 / 255 is about 100, and
    // 100 * 255 / 128 gives 199. The opaque pixel below has no such loss and is compared exactly.
    EXPECT_NEAR(p[0], 200, 1);
    EXPECT_NEAR(p[1], 100, 1);
    EXPECT_NEAR(p[2], 50, 1);
    EXPECT_EQ(p[3], 128);
    EXPECT_EQ(pixel(alpha, 1, 0), (std::vector<int>{10, 20, 30, 255}));
}

TEST(ImageDecode, ReadsBmpDepthsMasksAndRowOrders) {
    struct Case {
        const char* name;
        BmpSpec spec;
        std::vector<int> first, last;  // pixels (0, 0) and (w - 1, h - 1), RGBA
    };
    // Stored rows are padded to four bytes and colours are stored blue first. In the 4-bit case
    // the top row is the second one stored, 0x21, so its first pixel is index 2, or 112, 128, 144;
    // the picture's last pixel is the third index of 0x01 0x10, which is 1, or 64, 80, 96. A
    // negative height, as in the 24-bit case, means the first stored row is the top one. Alpha
    // bytes that are all zero are taken as no alpha, giving 255.
    const Case cases[] = {
        // 3 × 2, bottom-up: the first stored row is the picture's last.
        {"1-bit", {3, 2, 1, 0, 40, {}, {0x000000, 0xFFFFFF}, {0b01000000, 0, 0, 0, 0b10100000, 0, 0, 0}},
         {255, 255, 255, 255}, {0, 0, 0, 255}},
        {"4-bit", {3, 2, 4, 0, 40, {}, {0x102030, 0x405060, 0x708090}, {0x01, 0x10, 0, 0, 0x21, 0x00, 0, 0}},
         {112, 128, 144, 255}, {64, 80, 96, 255}},
        {"8-bit index past the palette is black", {2, 1, 8, 0, 40, {}, {0xAABBCC}, {0, 9, 0, 0}},
         {170, 187, 204, 255}, {0, 0, 0, 255}},
        {"16-bit 5-5-5", {2, 1, 16, 0, 40, {}, {}, {0xFF, 0x7F, 0x1F, 0x00}}, {255, 255, 255, 255}, {0, 0, 255, 255}},
        {"16-bit 5-6-5 fields", {2, 1, 16, 3, 40, {0xF800, 0x07E0, 0x001F}, {}, {0x00, 0xF8, 0xE0, 0x07}},
         {255, 0, 0, 255}, {0, 255, 0, 255}},
        {"24-bit top-down", {2, -2, 24, 0, 40, {}, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}},
         {3, 2, 1, 255}, {12, 11, 10, 255}},
        {"32-bit with no alpha written is opaque", {1, 2, 32, 0, 40, {}, {}, {1, 2, 3, 0, 4, 5, 6, 0}},
         {6, 5, 4, 255}, {3, 2, 1, 255}},
        {"32-bit alpha fields in a V5 header", {1, 1, 32, 3, 124, {}, {}, {9, 8, 7, 6}}, {7, 8, 9, 6}, {7, 8, 9, 6}},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        if (c.spec.header_size == 124) {
            // The masks of a V5 header sit inside it.
            Bytes file = bmp_file(c.spec);
            // Red, green, blue and alpha masks, written little-endian at offset 54: 14 bytes of
            // file header and the first 40 of the picture header. The pixel bytes 9, 8, 7, 6 form
            // 0x06070809, so red is 7, green 8, blue 9 and alpha 6.
            std::uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
            for (int i = 0; i < 4; ++i)
                for (int k = 0; k < 4; ++k) file[14 + 40 + 4 * i + k] = static_cast<std::uint8_t>(masks[i] >> (8 * k));
            auto img = decode_ok(file);
            // The picture is a single pixel, so its first and last are the same and one check is
            // enough.
            EXPECT_EQ(pixel(img, 0, 0), c.first);
            continue;
        }
        auto img = decode_ok(bmp_file(c.spec));
        EXPECT_EQ(img.width, static_cast<std::uint32_t>(c.spec.width));
        // The sign of the height only tells the row order; the decoded height is its absolute
        // value.
        EXPECT_EQ(img.height, static_cast<std::uint32_t>(std::abs(c.spec.height)));
        EXPECT_EQ(pixel(img, 0, 0), c.first);
        EXPECT_EQ(pixel(img, img.width - 1, img.height - 1), c.last);
    }
}

TEST(ImageDecode, ReadsTheLargestIconAndItsMask) {
    // An 8-bit 2 × 2 icon: palette of two colours, the AND mask hides the top-right pixel.
    BmpSpec small{2, 4, 8, 0, 40, {}, {0x00FF0000, 0x000000FF}, {}};
    Bytes dib = dib_header(small);
    Bytes xor_rows = {1, 1, 0, 0, 0, 1, 0, 0};      // bottom row first
    // 0x40 is 01000000 in binary, so the second pixel from the left is set. Mask rows are padded
    // to four bytes and stored bottom first, like the colour rows.
    Bytes and_rows = {0, 0, 0, 0, 0x40, 0, 0, 0};   // top row: the second pixel is transparent
    dib.insert(dib.end(), xor_rows.begin(), xor_rows.end());
    dib.insert(dib.end(), and_rows.begin(), and_rows.end());
    const Rgba big = pattern(5, 4);
    // The larger picture is listed second, so taking the first entry would fail here.
    auto icon = decode_ok(ico_file({{2, 2, 8, dib}, {5, 4, 32, icon_dib(big)}}));
    EXPECT_EQ(icon.width, 5u);
    EXPECT_TRUE(std::equal(big.data.begin(), big.data.end(), icon.pixels.get()));

    auto masked = decode_ok(ico_file({{2, 2, 8, dib}}));
    ASSERT_EQ(masked.width, 2u);
    ASSERT_EQ(masked.height, 2u);
    EXPECT_EQ(pixel(masked, 0, 0), (std::vector<int>{255, 0, 0, 255}));
    // The mask clears only the alpha; the hidden pixel keeps its palette blue.
    EXPECT_EQ(pixel(masked, 1, 0), (std::vector<int>{0, 0, 255, 0}));
    EXPECT_EQ(pixel(masked, 1, 1), (std::vector<int>{0, 0, 255, 255}));
}

// Every format cut short at several points is an error, never a picture with
// unwritten pixels (the memcheck program runs the same files under valgrind).
TEST(ImageDecode, RefusesTruncatedFilesOfEveryFormat) {
    for (const auto& c : every_format(64, 48)) {
        // The whole file must decode first, so that the refusals below can only come from the cut.
        ASSERT_TRUE(image::decode(c.bytes, Layout::Rgba)) << c.name;
        for (double cut : {0.02, 0.1, 0.35, 0.7, 0.9}) {
            // Keeps the leading part of the file; the smallest cut leaves 2 percent, the largest
            // 90.
            Bytes part(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(c.bytes.size() * cut));
            for (Layout layout : {Layout::Rgba, Layout::GreyOrRgb}) {
                std::string error = decode_error(part, layout);
                // decode_error begins with "decoded" only when a picture came out, which would
                // mean the missing part went unnoticed.
                EXPECT_FALSE(error.starts_with("decoded")) << c.name << " cut at " << cut;
                EXPECT_FALSE(error.empty());
            }
        }
    }
}

TEST(ImageDecode, RefusesHugeClaimsBeforeAllocatingAndNamesTheFault) {
    const Rgba tiny = pattern(4, 4);
    Bytes png = png_file(tiny);
    Bytes bad_crc = png;
    // A PNG ends with the 12-byte IEND chunk, and the four bytes before it are the CRC of the IDAT
    // chunk; 14 from the end is one of those.
    bad_crc[bad_crc.size() - 14] ^= 0x55;  // the IDAT chunk's CRC
    Bytes jpeg = jpeg_file(tiny);
    Bytes jpeg_claim = jpeg;
    // Looks for the marker 0xFF 0xC0, which two length bytes and one precision byte separate from
    // the sizes. 8000 is written high byte first, as 31 and 64. The bound keeps the last write, at
    // i + 8, inside the file.
    for (std::size_t i = 2; i + 8 < jpeg_claim.size(); ++i) {
        if (jpeg_claim[i] == 0xFF && jpeg_claim[i + 1] == 0xC0) {  // the frame header: height, then width
            jpeg_claim[i + 5] = 8000 >> 8, jpeg_claim[i + 6] = 8000 & 0xFF;
            jpeg_claim[i + 7] = 8000 >> 8, jpeg_claim[i + 8] = 8000 & 0xFF;
            break;
        }
    }
    Bytes gif = gif_of(indexed(4, 4));
    Bytes gif_claim = gif;
    // Bytes 6 to 9 of a GIF are the screen's width and height, so each becomes 0xFFFF, or 65535.
    gif_claim[6] = gif_claim[7] = gif_claim[8] = gif_claim[9] = 0xFF;
    // 900 million pixels, over the cap; the 4000 x 4000 one below is within it but would need 48
    // MB of rows and has 64 bytes.
    BmpSpec bmp_spec{30000, 30000, 24, 0, 40, {}, {}, Bytes(64)};
    BmpSpec bmp_short{4000, 4000, 24, 0, 40, {}, {}, Bytes(64)};
    Bytes tiff_cut = tiff_file(TiffSpec{64, 64, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, 64, Bytes(64 * 64 * 3, 9)});

    struct Case {
        const char* name;
        Bytes bytes;
        std::string error;
    };
    // The PNG rows fix the cap from both sides: 8001 x 8000 is refused for its size, while 8000 x
    // 8000, exactly 64 million pixels, passes that check and fails only because its data runs out.
    // The JPEG, BMP and TIFF rows with short data show the same order, size first and data after.
    // Headers of formats the decoder does not know, and empty input, give one common error.
    const Case cases[] = {
        {"png above the cap", png_claiming(png, 8001, 8000), "image too large"},
        {"png at the cap with 1 KB of data", png_claiming(png, 8000, 8000), "PNG data ends early"},
        {"png of zero width", png_claiming(png, 0, 4), "Invalid IHDR data"},
        {"png with a bad CRC", bad_crc, "IDAT: CRC error"},
        {"jpeg claiming 8000 x 8000", jpeg_claim, "JPEG data ends early"},
        {"gif claiming 65535 x 65535", gif_claim, "image too large"},
        {"bmp above the cap", bmp_file(bmp_spec), "image too large"},
        {"bmp claiming more rows than it holds", bmp_file(bmp_short), "BMP data ends early"},
        {"tiff claiming more rows than it holds", tiff_claiming(4000, 4000), "TIFF data ends early"},
        {"tiff above the cap", tiff_claiming(9000, 9000), "image too large"},
        {"tiff cut before its directory", Bytes(tiff_cut.begin(), tiff_cut.begin() + 5000),
         "TIFF: Can not read TIFF directory count"},
        {"header-only PNM", Bytes{'P', '6', '\n', '1', '0', '0', ' ', '1', '0', '0', '\n', '2', '5', '5', '\n'},
         "unknown image format"},
        {"header-only TGA", Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 100, 0, 24, 0}, "unknown image format"},
        {"nothing", Bytes{}, "unknown image format"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_error(c.bytes), c.error) << c.name;
    }
    Bytes ico = ico_file({{4, 4, 32, png}});
    // The icon's directory still states the full length of the PNG inside, which now reaches past
    // the end of the file.
    ico.resize(ico.size() - 10);
    EXPECT_EQ(decode_error(ico), "ICO data ends early");

    // Zero-sized pictures are passed on where the format can express them.
    auto empty = image::decode(bmp_file(BmpSpec{0, 5, 24, 0, 40, {}, {}, {}}), Layout::Rgba);
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(empty->width, 0u);
    EXPECT_EQ(empty->height, 5u);
    // With no pass over their rows: this one has 2^31 - 1 of them (found by fuzzing).
    auto tall = image::decode(bmp_file(BmpSpec{0, INT32_MAX, 32, 0, 40, {}, {}, {}}), Layout::Rgba);
    ASSERT_TRUE(tall) << tall.error();
    // Zero width makes zero pixels whatever the height, so the size cap does not stop this
    // picture.
    EXPECT_EQ(tall->height, std::uint32_t{INT32_MAX});
}

// A grey PNG past the cap, read for its shapes, is averaged over 2 × 2 blocks as it
// is read (the odd last column over 2 pixels); in colour, interlaced or as RGB it is refused.
TEST(ImageDecode, GreyPngPastTheCapIsReducedWhileRead) {
    // 64,008,000 pixels, just over the cap, with an odd width so that the last column has no
    // neighbour.
    const std::uint32_t w = 8001, h = 8000;
    PngSpec spec{w, h, PNG_COLOR_TYPE_GRAY, 8, false, {}, {}, Bytes(std::size_t{w} * h, 100)};
    // Even rows alternate 0 and 255 while odd rows stay at 100, so an ordinary block sums to 0 +
    // 255 + 100 + 100 = 455.
    for (std::uint32_t y = 0; y < h; y += 2) {
        for (std::uint32_t x = 1; x < w; x += 2) spec.rows[std::size_t{y} * w + x] = 255;
        for (std::uint32_t x = 0; x < w; x += 2) spec.rows[std::size_t{y} * w + x] = 0;
    }
    spec.rows[0] = 3;  // the first block: 3 + 255 + 100 + 100
    Bytes grey = png_file(spec);
    auto reduced = decode_ok(grey, Layout::GreyOrRgb);
    ASSERT_EQ(reduced.channels, 1);
    // Half of 8001 is rounded up, which keeps the odd last column as a column of its own.
    ASSERT_EQ(reduced.width, 4001u);
    ASSERT_EQ(reduced.height, 4000u);
    // 458 / 4 is 114.5 and rounds up to 115; the other full blocks are 455 / 4 = 113.75, which
    // gives 114.
    EXPECT_EQ(pixel(reduced, 0, 0), std::vector<int>{115});
    EXPECT_EQ(pixel(reduced, 1, 0), std::vector<int>{114});
    EXPECT_EQ(pixel(reduced, 2000, 3999), std::vector<int>{114});
    // The lone last column averages only its two pixels, (0 + 100) / 2 = 50; dividing by four
    // would give 25.
    EXPECT_EQ(pixel(reduced, 4000, 0), std::vector<int>{50});
    EXPECT_EQ(pixel(reduced, 4000, 3999), std::vector<int>{50});

    EXPECT_EQ(decode_error(grey, Layout::Rgb), "image too large");
    // Small files whose headers are changed to claim a large size spare the test from building
    // large ones; the size check sees just the claim.
    Bytes small_grey = png_file(PngSpec{4, 4, PNG_COLOR_TYPE_GRAY, 8, false, {}, {}, Bytes(16, 9)});
    Bytes small_interlaced = png_file(PngSpec{4, 4, PNG_COLOR_TYPE_GRAY, 8, true, {}, {}, Bytes(16, 9)});
    EXPECT_EQ(decode_error(png_claiming(png_file(pattern(4, 4)), 8001, 8000), Layout::GreyOrRgb), "image too large");
    EXPECT_EQ(decode_error(png_claiming(small_interlaced, 8001, 8000), Layout::GreyOrRgb), "image too large");
    // Reduction has a limit too: halving 16001 x 16000 gives 8001 x 8000, which is still above the
    // cap.
    EXPECT_EQ(decode_error(png_claiming(small_grey, 16001, 16000), Layout::GreyOrRgb), "image too large");
    // The same grey file with a smaller claim gets past the size check and fails only when its
    // rows run out.
    EXPECT_EQ(decode_error(png_claiming(small_grey, 8001, 8000), Layout::GreyOrRgb), "PNG data ends early");
}

TEST(ImageDecode, LibraryMessagesGoToTheDebugLogNotToStandardError) {
    // An ancillary chunk with a bad CRC is a libpng warning; the picture still decodes.
    Bytes png = png_file(pattern(3, 3));
    // Length 4, type tEXt, the data k, zero, v, v, and then four bytes that are not the right CRC.
    Bytes text_chunk = {0, 0, 0, 4, 't', 'E', 'X', 't', 'k', 0, 'v', 'v', 1, 2, 3, 4};
    // 33 is the 8-byte signature plus the 25-byte IHDR chunk, which has to stay first.
    png.insert(png.begin() + 33, text_chunk.begin(), text_chunk.end());
    Bytes tiff = tiff_file(pattern(3, 3, true));
    Bytes cut_tiff(tiff.begin(), tiff.begin() + 12);
    {
        // The inner block ends this capture before the one at debug level begins.
        varnel::testing::LogCapture quiet("info");
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(image::decode(png, Layout::Rgba));
        // The fault still reaches the caller as the returned error, even though nothing is
        // printed.
        EXPECT_EQ(decode_error(cut_tiff), "TIFF: Can not read TIFF directory count");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
    varnel::testing::LogCapture log("debug");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(image::decode(png, Layout::Rgba));
    ::testing::internal::GetCapturedStderr();
    // Exactly one record is expected, with the library's text behind the format's name; the
    // standard error captured around this decode is thrown away unchecked.
    EXPECT_EQ(log.messages("varnel::media::image"), (std::vector<std::string>{"PNG: tEXt: CRC error"}));
}

/*
 * Round-trips pictures through png::encode and image::decode, and checks the resampler on inputs
 * whose result can be worked out by hand. Pixels come from a fixed pseudo-random sequence or a
 * computed pattern, so a failure repeats exactly. probe_png reads the header fields on its own,
 * which keeps the encoder's choices visible even where the decoder would accept others. Further
 * tests feed the encoder an empty picture and the decoder junk, no bytes at all and headers that
 * claim huge sizes.
 */
#include "support/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "common/png_probe.h"
#include "support/image_decode.h"
#include "support/resample.h"

using namespace varnel::support;
using varnel::testing::probe_png;

namespace {

// The layout that gives a picture of these channels back as it was encoded.
image::Layout layout_for(int channels) {
    // Channel counts other than 3 and 4 take the last branch, where a grey picture comes back with
    // one byte per pixel.
    return channels == 4 ? image::Layout::Rgba : channels == 3 ? image::Layout::Rgb : image::Layout::GreyOrRgb;
}

// A linear congruential generator with a fixed seed; unsigned overflow is its defined modulo 2^32.
// The low bits of such a generator repeat after short periods, so each byte is taken from bits 16
// to 23.
std::vector<std::uint8_t> noise(std::size_t n) {
    std::vector<std::uint8_t> out(n);
    unsigned seed = 12345;
    for (auto& b : out) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    return out;
}

}  // namespace

TEST(Png, EncodesEachColourTypeAndLevelLosslessly) {
    struct Case {
        png::Color color;
        int channels;
        int colour_type;
        png::Level level;
        int zlib_level;
    };
    // 0, 2 and 6 are the PNG colour types for grey, RGB and RGBA. Fast must show up as zlib level
    // 0 and Best as 3, which proves that the requested level reaches the stream.
    for (auto c :
         {Case{png::Color::Gray, 1, 0, png::Level::Fast, 0}, Case{png::Color::Rgb, 3, 2, png::Level::Fast, 0},
          Case{png::Color::Rgba, 4, 6, png::Level::Best, 3}, Case{png::Color::Gray, 1, 0, png::Level::Best, 3}}) {
        // Width and height differ, so swapping them anywhere would change the header or the pixel
        // order.
        const std::uint32_t w = 37, h = 23;
        auto pixels = noise(std::size_t{w} * h * c.channels);
        auto encoded = png::encode({w, h, c.color, c.level}, pixels.data());
        ASSERT_TRUE(encoded) << encoded.error();
        auto header = probe_png(*encoded);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->width, w);
        EXPECT_EQ(header->height, h);
        EXPECT_EQ(header->bit_depth, 8);
        EXPECT_EQ(header->colour_type, c.colour_type);
        EXPECT_EQ(header->zlib_level, c.zlib_level);
        auto decoded = image::decode(*encoded, layout_for(c.channels));
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), decoded->pixels.get()));
    }
}

TEST(Png, RepeatedRowsFromOneBufferRoundTrip) {
    // The rows come from one reused buffer, repeated in bands, as the QR renderer streams them.
    const std::uint32_t w = 50, h = 40;
    std::vector<std::uint8_t> row(w);
    // The encoder gets the same pointer for every row, and the next call overwrites its contents,
    // so an encoder that needs the previous row must hold its own copy. Rows 0 to 7 are identical:
    // at x = 7 they give 1 + 0, odd, so 0; row 8 gives 1 + 1, even, so 255.
    auto encoded = png::encode({w, h, png::Color::Gray, png::Level::Fast}, [&](std::uint32_t y) {
        for (std::uint32_t x = 0; x < w; ++x) row[x] = static_cast<std::uint8_t>((x / 5 + y / 8) % 2 ? 0 : 255);
        return row.data();
    });
    ASSERT_TRUE(encoded) << encoded.error();
    auto decoded = image::decode(*encoded, image::Layout::GreyOrRgb);
    ASSERT_TRUE(decoded);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            ASSERT_EQ(decoded->pixels[y * w + x], (x / 5 + y / 8) % 2 ? 0 : 255) << x << "," << y;
        }
    }
}

TEST(Png, OnePixelWideOrHighPicturesRoundTrip) {
    // One-pixel dimensions are the edge cases for row filters and row comparison, as a pixel may
    // have no left neighbour, no row above, or neither.
    for (auto [w, h] : {std::pair{1u, 9u}, std::pair{9u, 1u}, std::pair{1u, 1u}}) {
        auto pixels = noise(std::size_t{w} * h * 3);
        // Noise rarely repeats a row, so the second row of the 1 × 9 picture is made equal to the
        // first by copying its three bytes.
        if (w == 1 && h > 1) std::copy_n(pixels.begin(), 3, pixels.begin() + 3);  // a repeated row
        auto encoded = png::encode({w, h, png::Color::Rgb, png::Level::Fast}, pixels.data());
        ASSERT_TRUE(encoded) << encoded.error();
        auto decoded = image::decode(*encoded, image::Layout::Rgb);
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), decoded->pixels.get())) << w << "x" << h;
    }
}

TEST(Png, RefusesAnEmptyPicture) {
    std::uint8_t none = 0;
    // The pointer is valid though the width is 0, so the refusal must come from the size and not
    // from a null buffer.
    auto encoded = png::encode({0, 5, png::Color::Rgba, png::Level::Fast}, &none);
    ASSERT_FALSE(encoded);
    EXPECT_FALSE(encoded.error().empty());
}

TEST(ImageDecode, ConvertsChannelsAndReportsBadInput) {
    std::uint8_t grey[4] = {0, 80, 160, 255};
    auto encoded = png::encode({2, 2, png::Color::Gray, png::Level::Fast}, grey);
    ASSERT_TRUE(encoded);
    auto rgba = image::decode(*encoded, image::Layout::Rgba);
    ASSERT_TRUE(rgba);
    EXPECT_EQ(rgba->width, 2u);
    EXPECT_EQ(rgba->height, 2u);
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t* p = rgba->pixels.get() + i * 4;
        // Grey is copied into the three colour channels and alpha becomes opaque: 80 gives 80, 80,
        // 80, 255.
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{grey[i], grey[i], grey[i], 255}));
    }

    std::vector<std::uint8_t> junk = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    auto bad = image::decode(junk, image::Layout::Rgba);
    ASSERT_FALSE(bad);
    EXPECT_FALSE(bad.error().empty());
    EXPECT_FALSE(image::decode({}, image::Layout::Rgba));
}

TEST(ImageDecode, RefusesMoreThan64MegapixelsBeforeDecoding) {
    // A 1 × 1 PNG whose header is rewritten (with its CRC) to claim a larger size.
    std::uint8_t pixel[4] = {1, 2, 3, 4};
    auto small = *png::encode({1, 1, png::Color::Rgba, png::Level::Fast}, pixel);
    // Works on a copy of small, so the claims are independent. After the 8-byte signature come the
    // chunk's length and type, 4 bytes each, which puts width at 16 and height at 20, both
    // big-endian: 8001 is 00 00 1F 41. The CRC covers type and data, 4 + 13 = 17 bytes from offset
    // 12, and is stored at 29. Without a matching CRC the decoder could reject the header for that
    // reason instead of its size.
    auto claim = [&](std::uint32_t w, std::uint32_t h) {
        auto bytes = small;
        for (int i = 0; i < 4; ++i) {
            bytes[16 + i] = static_cast<std::uint8_t>(w >> (24 - 8 * i));
            bytes[20 + i] = static_cast<std::uint8_t>(h >> (24 - 8 * i));
        }
        std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0, &bytes[12], 17));
        for (int i = 0; i < 4; ++i) bytes[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        return image::decode(bytes, image::Layout::Rgba);
    };
    // 8001 × 8000 is 64,008,000 pixels, one column over the limit of 64,000,000.
    auto bomb = claim(8001, 8000);
    ASSERT_FALSE(bomb);
    EXPECT_EQ(bomb.error(), "image too large");
    // 3.6 billion pixels at 4 bytes each do not fit in 32 bits, so a size check in 32-bit
    // arithmetic could wrap and let this through.
    EXPECT_FALSE(claim(60000, 60000));
    // Exactly 64 megapixels passes the cap and fails only for its missing pixel data.
    auto at_cap = claim(8000, 8000);
    ASSERT_FALSE(at_cap);
    EXPECT_NE(at_cap.error(), "image too large");
}

TEST(Lanczos3, KeepsFlatColourAndLinearRamps) {
    const std::uint32_t w = 256, h = 8;
    std::vector<std::uint8_t> flat(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < flat.size(); i += 4) {
        flat[i] = 200, flat[i + 1] = 10, flat[i + 2] = 99, flat[i + 3] = 255;
    }
    // Shrinks by 4 across and by 8/3 down, so a non-integer ratio is covered too. A flat colour
    // survives only if the filter weights of each output pixel add up to one.
    auto out = image::resize_lanczos3(flat.data(), w, h, 4, 64, 3);
    ASSERT_EQ(out.size(), 64u * 3 * 4);
    for (std::size_t i = 0; i < out.size(); i += 4) {
        ASSERT_EQ((std::vector<int>{out[i], out[i + 1], out[i + 2], out[i + 3]}), (std::vector<int>{200, 10, 99, 255}));
    }

    // A ramp p(x) = x shrunk four times: output pixel i covers source 4i … 4i + 3, centre 4i + 1.5.
    std::vector<std::uint8_t> ramp(w);
    for (std::uint32_t x = 0; x < w; ++x) ramp[x] = static_cast<std::uint8_t>(x);
    auto shrunk = image::resize_lanczos3(ramp.data(), w, 1, 1, 64, 1);
    // Near the ends the filter reaches past the picture and bends the ramp, so two outputs on each
    // side are left out. For i = 10 the sources are 40 to 43 with centre 41.5; the tolerance of 1
    // leaves room for rounding.
    for (std::uint32_t i = 2; i < 62; ++i) EXPECT_NEAR(shrunk[i], 4.0 * i + 1.5, 1.0) << i;
}

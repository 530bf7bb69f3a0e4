/*
 * Checks PNG encoding by round trip: known pixels go in as a whole buffer, through a row callback
 * or through a run callback, and image::decode must give the same bytes back. Where the format
 * itself matters, the encoded bytes are also inspected directly, through probe_png or by walking
 * the chunks. The last tests turn to the decoder, with channel conversion, unusable input and a
 * cap on the claimed size. Pixels come from fixed formulas or literals, so a failure repeats with
 * the same bytes.
 */
#include "media_api/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "common/png_probe.h"
#include "media_api/image_decode.h"

using namespace varnel::media_api;
using varnel::testing::probe_png;

namespace {

// The layout that gives a picture of these channels back as it was encoded.
image::Layout layout_for(int channels) {
    // Any count other than 4 or 3 falls to GreyOrRgb, which must return grey as one byte a pixel
    // for the byte comparisons to hold.
    return channels == 4 ? image::Layout::Rgba : channels == 3 ? image::Layout::Rgb : image::Layout::GreyOrRgb;
}

// A linear congruential generator with a fixed seed, whose unsigned arithmetic wraps by
// definition. Bytes come from bits 16 to 23, as the lowest bits of such a generator repeat in
// short cycles.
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
    for (auto c :
         {Case{png::Color::Gray, 1, 0, png::Level::Fast, 0}, Case{png::Color::Rgb, 3, 2, png::Level::Fast, 0},
          Case{png::Color::Rgba, 4, 6, png::Level::Best, 3}, Case{png::Color::Gray, 1, 0, png::Level::Best, 3}}) {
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
    // Each call overwrites the row handed out before, so the encoder must be done with a row, or
    // hold its own copy, before it asks for the next. Rows 0 to 7 are equal, then the squares
    // flip: x = 5 gives 1 % 2, so 0, at y = 0, but 2 % 2, so 255, at y = 8.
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
    for (auto [w, h] : {std::pair{1u, 9u}, std::pair{9u, 1u}, std::pair{1u, 1u}}) {
        auto pixels = noise(std::size_t{w} * h * 3);
        // Makes row 1 equal to row 0 in the 1 × 9 picture. Without the height test, the 1 × 1
        // picture would be written past its 3 bytes.
        if (w == 1 && h > 1) std::copy_n(pixels.begin(), 3, pixels.begin() + 3);  // a repeated row
        auto encoded = png::encode({w, h, png::Color::Rgb, png::Level::Fast}, pixels.data());
        ASSERT_TRUE(encoded) << encoded.error();
        auto decoded = image::decode(*encoded, image::Layout::Rgb);
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), decoded->pixels.get())) << w << "x" << h;
    }
}

TEST(Png, RowRunsGiveThePicturePlainRowsGive) {
    // Each case: the picture's runs as (row pattern, count); the same rows written one
    // by one must decode to the same pixels, whatever the runs' lengths and contents.
    struct Case {
        const char* name;
        png::Color color;
        std::uint32_t width;
        std::vector<std::pair<int, std::uint32_t>> runs;  // pattern id, count
    };
    std::vector<Case> cases = {
        {"single rows", png::Color::Gray, 31, {{1, 1}, {2, 1}, {1, 1}}},
        {"a run at the top and the bottom", png::Color::Gray, 40, {{1, 5}, {2, 1}, {3, 9}}},
        {"equal runs that follow each other", png::Color::Gray, 40, {{1, 4}, {1, 4}, {2, 4}, {2, 4}}},
        {"a repeated row of zeros", png::Color::Gray, 17, {{0, 6}, {2, 3}, {0, 1}, {0, 6}}},
        {"RGB, three bytes a pixel", png::Color::Rgb, 23, {{2, 3}, {3, 1}, {1, 7}}},
        {"RGBA noise", png::Color::Rgba, 9, {{3, 2}, {4, 2}, {3, 2}}},
        {"one column", png::Color::Gray, 1, {{2, 5}, {3, 5}}},
    };
    // Incompressible rows: the data spans several IDAT chunks.
    Case chunks{"more than one chunk", png::Color::Rgb, 4000, {{4, 300}}};
    for (int id = 5; id < 110; ++id) chunks.runs.push_back({id, 1});
    cases.push_back(chunks);
    for (const auto& c : cases) {
        const std::size_t n = std::size_t{c.width} * png::channels(c.color);
        // Builds a row from its id alone, so the plain picture and the run callback get equal
        // bytes. Ids 1 to 3 give stripes id bytes wide, counted in bytes and not in pixels: id 2
        // starts 253, 253, 0, 0.
        auto pattern = [&](int id) {
            if (id == 0) return std::vector<std::uint8_t>(n, 0);
            if (id >= 4) {
                static const auto pool = noise(12000 * 110);
                // The modulus keeps at + n inside the pool. In the widest case n is 12000, so id
                // 109 starts at 105 × 12000 = 1260000, below the modulus of 1308000: no start
                // wraps, and each noise id there has its own slice.
                auto at = pool.begin() + static_cast<std::ptrdiff_t>((static_cast<std::size_t>(id - 4) * n) % (pool.size() - n));
                return std::vector<std::uint8_t>(at, at + static_cast<std::ptrdiff_t>(n));
            }
            std::vector<std::uint8_t> row(n);
            for (std::size_t x = 0; x < n; ++x) row[x] = static_cast<std::uint8_t>((x / id) % 2 ? 0 : 255 - id);
            return row;
        };
        std::vector<std::uint8_t> pixels;
        for (auto [id, count] : c.runs) {
            auto row = pattern(id);
            for (std::uint32_t k = 0; k < count; ++k) pixels.insert(pixels.end(), row.begin(), row.end());
        }
        const auto height = static_cast<std::uint32_t>(pixels.size() / n);
        std::size_t next = 0;
        // Lives outside the callback because the run is handed over as a pointer, whose bytes must
        // outlast the return.
        std::vector<std::uint8_t> row;
        // Gives the next run at each call, so it relies on the encoder to ask once per run, in
        // order, and to stop when the counts reach the height.
        auto encoded = png::encode_runs({c.width, height, c.color, png::Level::Fast}, [&] {
            auto [id, count] = c.runs[next++];
            row = pattern(id);
            return png::RowRun{row.data(), count};
        });
        ASSERT_TRUE(encoded) << c.name << ": " << encoded.error();
        auto header = probe_png(*encoded);
        ASSERT_TRUE(header) << c.name;
        EXPECT_EQ(header->width, c.width) << c.name;
        EXPECT_EQ(header->height, height) << c.name;
        EXPECT_EQ(header->zlib_level, 0) << c.name;
        int idat_chunks = 0;
        // Starts after the 8-byte signature. A chunk is 4 bytes of length, 4 of type, the data and
        // 4 of CRC, so the 13-byte IHDR at 8 puts the next chunk at 8 + 12 + 13 = 33.
        for (std::size_t at = 8; at + 8 <= encoded->size(); at += 12 + varnel::testing::read_be32(&(*encoded)[at])) {
            idat_chunks += std::memcmp(&(*encoded)[at + 4], "IDAT", 4) == 0;
        }
        // Only the noise case has more than 100 runs (1 + 105), so it alone must span several IDAT
        // chunks.
        EXPECT_EQ(idat_chunks > 1, c.runs.size() > 100) << c.name;
        auto decoded = image::decode(*encoded, layout_for(static_cast<int>(png::channels(c.color))));
        ASSERT_TRUE(decoded) << c.name << ": " << decoded.error();
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), decoded->pixels.get())) << c.name;
    }
}

TEST(Png, RowRunsMustAddUpToTheHeight) {
    std::vector<std::uint8_t> row(8, 7);
    // With a height of 4, a run of 0 adds no rows and a run of 5 ends one row past the picture;
    // both must give an error with a text.
    for (std::uint32_t count : {0u, 5u}) {
        bool given = false;
        auto encoded = png::encode_runs({8, 4, png::Color::Gray, png::Level::Fast}, [&] {
            if (given) return png::RowRun{};
            given = true;
            return png::RowRun{row.data(), count};
        });
        ASSERT_FALSE(encoded) << count;
        EXPECT_FALSE(encoded.error().empty());
    }
}

TEST(Png, RefusesAnEmptyPicture) {
    // A real byte, so that the refusal comes from the zero width and not from a null pointer.
    std::uint8_t none = 0;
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
        // Grey is copied to the three colour channels and alpha is filled as opaque: 80 becomes
        // 80, 80, 80, 255.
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
    // Patches a fresh copy at fixed offsets: the IHDR type is at 12, the width at 16 and the
    // height at 20, both big-endian, so 8001 is stored as 0, 0, 31, 65.
    auto claim = [&](std::uint32_t w, std::uint32_t h) {
        auto bytes = small;
        for (int i = 0; i < 4; ++i) {
            bytes[16 + i] = static_cast<std::uint8_t>(w >> (24 - 8 * i));
            bytes[20 + i] = static_cast<std::uint8_t>(h >> (24 - 8 * i));
        }
        // The CRC covers the type and the 13 data bytes, 17 in all, and follows them at 12 + 17 =
        // 29. A stale one could get the picture refused as corrupt, whatever its size.
        std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0, &bytes[12], 17));
        for (int i = 0; i < 4; ++i) bytes[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        return image::decode(bytes, image::Layout::Rgba);
    };
    // 8001 × 8000 is 64008000, only 8000 pixels over the cap.
    auto bomb = claim(8001, 8000);
    ASSERT_FALSE(bomb);
    EXPECT_EQ(bomb.error(), "image too large");
    // 3600000000 pixels exceed a signed 32-bit integer, and at four bytes each an unsigned one
    // too, so this also catches a size check that overflows.
    EXPECT_FALSE(claim(60000, 60000));
    // Exactly 64 megapixels passes the cap and fails only for its missing pixel data.
    auto at_cap = claim(8000, 8000);
    ASSERT_FALSE(at_cap);
    EXPECT_NE(at_cap.error(), "image too large");
}

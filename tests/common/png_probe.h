#pragma once
// Reads what a PNG file's header fixes (size, bit depth, colour type) and the
// zlib level flag of its first IDAT chunk, and decodes it for pixel checks.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "media_api/image_decode.h"

namespace varnel::testing {

struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bit_depth = 0;
    int colour_type = 0;  // 0 grey, 2 RGB, 6 RGBA
    int zlib_level = -1;  // FLEVEL of the first IDAT: 0 fastest, 3 maximum
};

inline std::uint32_t read_be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

inline std::optional<PngHeader> probe_png(std::span<const std::uint8_t> png) {
    static const std::uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (png.size() < 33 || !std::equal(signature, signature + 8, png.begin())) return std::nullopt;
    PngHeader header;
    std::size_t at = 8;
    while (at + 8 <= png.size()) {
        std::uint32_t length = read_be32(&png[at]);
        std::string_view type(reinterpret_cast<const char*>(&png[at + 4]), 4);
        const std::uint8_t* data = &png[at + 8];
        if (at + 12 + length > png.size()) return std::nullopt;
        if (type == "IHDR") {
            header.width = read_be32(data);
            header.height = read_be32(data + 4);
            header.bit_depth = data[8];
            header.colour_type = data[9];
        } else if (type == "IDAT") {
            header.zlib_level = data[1] >> 6;
            break;
        }
        at += 12 + length;
    }
    return header;
}

// Decoded as RGBA, 4 bytes per pixel.
struct Rgba {
    media_api::image::Image image;
    const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const {
        return image.pixels.get() + (std::size_t{y} * image.width + x) * 4;
    }
    std::vector<int> pixel(std::uint32_t x, std::uint32_t y) const {
        const std::uint8_t* p = at(x, y);
        return {p[0], p[1], p[2], p[3]};
    }
};

inline Rgba decode_rgba(std::span<const std::uint8_t> png) {
    auto image = media_api::image::decode(png, media_api::image::Layout::Rgba);
    if (!image) throw std::runtime_error("undecodable PNG: " + image.error());
    return Rgba{std::move(*image)};
}

}  // namespace varnel::testing

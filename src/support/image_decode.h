#pragma once
// Image decoding on stb_image. The format is recognised from the leading bytes
// (PNG, JPEG, GIF's first frame, BMP, TGA, PSD, PNM, HDR); samples come out as
// 8 bits per channel. Pictures above kMaxPixels are refused before any pixel
// memory is allocated, so a small file cannot claim gigabytes.
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <memory>
#include <span>
#include <string>

namespace varnel::support::image {

inline constexpr std::uint64_t kMaxPixels = 64'000'000;

struct FreePixels {
    void operator()(std::uint8_t* p) const { std::free(p); }
};

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 4;                                    // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
    std::unique_ptr<std::uint8_t[], FreePixels> pixels;  // row-major, width × channels bytes per row

    std::size_t size() const { return std::size_t{width} * height * static_cast<std::size_t>(channels); }
    std::span<const std::uint8_t> bytes() const { return {pixels.get(), size()}; }
};

// Decodes to `channels` channels per pixel: grey gives equal R, G and B, a missing
// alpha reads as 255, 16-bit samples keep their high byte. The error is the
// decoder's own message.
std::expected<Image, std::string> decode(std::span<const std::uint8_t> bytes, int channels);

}  // namespace varnel::support::image

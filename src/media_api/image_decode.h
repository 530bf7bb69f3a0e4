#pragma once
// Image decoding for untrusted bytes, on codecs made for them: libpng, libjpeg-turbo,
// giflib (the first frame), libwebp (the first frame of an animation), libtiff (the
// first page), and readers of our own for BMP and ICO. The format is recognised
// from the leading bytes, never from a name. Samples come out as 8 bits per channel.
//
// Limits: pictures above kMaxPixels are refused from their header, before any pixel
// memory exists; data too short for the size its header claims is refused before
// the picture is allocated where the format lets us tell, and otherwise the picture
// grows only as rows arrive. A truncated or corrupt file is an error, never a
// picture with unwritten pixels. Codec warnings go to the log at debug level.
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <memory>
#include <span>
#include <string>

namespace varnel::media_api::image {

inline constexpr std::uint64_t kMaxPixels = 64'000'000;
// A grey PNG read as GreyOrRgb may be up to this large: it comes out reduced.
inline constexpr std::uint64_t kMaxReducedGreyPixels = 256'000'000;

struct FreePixels {
    void operator()(std::uint8_t* p) const { std::free(p); }
};

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 4;                                    // 1 grey, 3 RGB, 4 RGBA
    std::unique_ptr<std::uint8_t[], FreePixels> pixels;  // row-major, width × channels bytes per row

    std::size_t row_bytes() const { return std::size_t{width} * static_cast<std::size_t>(channels); }
    std::size_t size() const { return row_bytes() * height; }
    std::span<const std::uint8_t> bytes() const { return {pixels.get(), size()}; }
};

// The samples the caller wants.
enum class Layout {
    Rgba,       // R, G, B, A: grey gives equal R, G and B, a missing alpha reads as 255
    Rgb,        // R, G, B: alpha is dropped
    GreyOrRgb,  // grey pictures as one channel (alpha dropped), all others as Rgb; a
                // grey, non-interlaced PNG past kMaxPixels (up to kMaxReducedGreyPixels)
                // comes out averaged over blocks of the smallest whole side that fits the cap
};

// 16-bit samples keep their high byte. A side of zero pixels is passed on where the
// format can express it. The error is a short text of the decoder's own that never
// quotes the input.
std::expected<Image, std::string> decode(std::span<const std::uint8_t> bytes, Layout layout);

}  // namespace varnel::media_api::image

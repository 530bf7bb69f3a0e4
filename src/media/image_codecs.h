#pragma once
// What the per-format readers behind image::decode share. Not for use outside them.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "media_api/image_decode.h"

namespace varnel::media::image {

using media_api::image::Image;
using media_api::image::Layout;
using media_api::image::kMaxPixels;
using media_api::image::kMaxReducedGreyPixels;

std::expected<Image, std::string> decode(std::span<const std::uint8_t> bytes, Layout layout);

}  // namespace varnel::media::image

namespace varnel::media::image::detail {

inline constexpr std::string_view kLogTarget = "varnel::media::image";

using Decoded = std::expected<Image, std::string>;

inline std::unexpected<std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }

// "image too large" above the pixel cap; checked from the header.
bool too_many_pixels(std::uint64_t width, std::uint64_t height);

// Channels the layout gives for a picture that is grey or not.
int channels_for(Layout layout, bool grey);

// Rewrites one row of RGBA pixels as `channels` channels (4 or 3); `out` may be `rgba` itself.
void rgba_to(const std::uint8_t* rgba, std::uint32_t width, int channels, std::uint8_t* out);

// The rows of a picture being decoded. Rows handed out in order grow the buffer as
// they arrive, so data that ends early costs only what it delivered; a decoder that
// writes rows out of order reserves the whole picture first.
class RowBuffer {
public:
    RowBuffer(std::uint32_t width, std::uint32_t height, int channels);
    RowBuffer(const RowBuffer&) = delete;
    RowBuffer& operator=(const RowBuffer&) = delete;

    std::size_t row_bytes() const { return row_bytes_; }
    // Row y, growing the buffer to hold it; null when memory runs out.
    std::uint8_t* row(std::uint32_t y);
    // The whole picture at once, zero-filled when asked; false when memory runs out.
    bool reserve_all(bool zeroed);
    // The finished picture: every row must have been written.
    Image take();

private:
    bool grow_to(std::uint32_t rows);

    Image image_;
    std::size_t row_bytes_;
    std::uint32_t capacity_ = 0;  // rows held
};

Decoded decode_png(std::span<const std::uint8_t> bytes, Layout layout);
Decoded decode_jpeg(std::span<const std::uint8_t> bytes, Layout layout);
Decoded decode_gif(std::span<const std::uint8_t> bytes, Layout layout);
Decoded decode_webp(std::span<const std::uint8_t> bytes, Layout layout);
Decoded decode_tiff(std::span<const std::uint8_t> bytes, Layout layout);
Decoded decode_bmp(std::span<const std::uint8_t> bytes, Layout layout);
Decoded decode_ico(std::span<const std::uint8_t> bytes, Layout layout);

bool is_png(std::span<const std::uint8_t> bytes);

}  // namespace varnel::media::image::detail

/*
 * Recognises a picture by its first bytes and passes the whole input to that format's reader;
 * input that matches none gets an error text. The rest is what the readers share: a size cap, the
 * channel count for a layout, RGBA conversion and the buffer that collects rows. The BMP reader,
 * for one, asks the buffer for each row in turn, fills it and finally takes the image. The pixels
 * belong to that image from the start, so taking it hands over the memory without a copy.
 */
#include "media/image_codecs.h"

#include <algorithm>
#include <cstring>

namespace varnel::media::image {
namespace detail {

bool too_many_pixels(std::uint64_t width, std::uint64_t height) {
    // Both factors fit in 32 bits wherever this is called, so the product cannot wrap.
    return width * height > kMaxPixels;
}

int channels_for(Layout layout, bool grey) {
    switch (layout) {
        case Layout::Rgba: return 4;
        case Layout::Rgb: return 3;
        case Layout::GreyOrRgb: return grey ? 1 : 3;
    }
    return 4;
}

void rgba_to(const std::uint8_t* rgba, std::uint32_t width, int channels, std::uint8_t* out) {
    if (channels == 4) {
        if (out != rgba) std::memmove(out, rgba, std::size_t{width} * 4);
        return;
    }
    // Working in place is possible because writing trails reading: pixel 1 is read from byte 4 and
    // written to byte 3. Alpha is dropped, not blended.
    for (std::uint32_t x = 0; x < width; ++x, rgba += 4, out += 3) {
        std::uint8_t r = rgba[0], g = rgba[1], b = rgba[2];
        out[0] = r, out[1] = g, out[2] = b;
    }
}

RowBuffer::RowBuffer(std::uint32_t width, std::uint32_t height, int channels) {
    image_.width = width;
    image_.height = height;
    image_.channels = channels;
    row_bytes_ = image_.row_bytes();
}

bool RowBuffer::grow_to(std::uint32_t rows) {
    if (rows <= capacity_) return true;
    // Large blocks come from mmap, and realloc moves their pages without copying.
    void* grown = std::realloc(image_.pixels.get(), row_bytes_ * rows);
    // On failure the old block stays valid and owned. On success realloc has already disposed of
    // it, so it is released, not freed a second time.
    if (!grown) return false;
    (void)image_.pixels.release();
    image_.pixels.reset(static_cast<std::uint8_t*>(grown));
    capacity_ = rows;
    return true;
}

std::uint8_t* RowBuffer::row(std::uint32_t y) {
    if (row_bytes_ == 0) {
        // A real address, since null would mean out of memory.
        static std::uint8_t nothing;  // rows of no bytes need no memory
        return &nothing;
    }
    if (y >= capacity_) {
        constexpr std::size_t kFirstBytes = 1 << 20;
        std::uint64_t first = std::max<std::uint64_t>(1, kFirstBytes / std::max<std::size_t>(row_bytes_, 1));
        // Starts near 1 MiB and doubles: 4000-byte rows give 262, then 524, cut to the height.
        // Growing can move the block, so earlier row pointers must not be used afterwards.
        std::uint64_t wanted = std::max<std::uint64_t>({std::uint64_t{y} + 1, std::uint64_t{capacity_} * 2, first});
        if (!grow_to(static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, image_.height)))) return nullptr;
    }
    return image_.pixels.get() + row_bytes_ * y;
}

bool RowBuffer::reserve_all(bool zeroed) {
    if (image_.size() == 0) return true;
    if (!zeroed) return grow_to(image_.height);
    // Replaces whatever rows were held, so it has to come before any are written.
    image_.pixels.reset(static_cast<std::uint8_t*>(std::calloc(image_.size(), 1)));
    capacity_ = image_.pixels ? image_.height : 0;
    return image_.pixels != nullptr;
}

Image RowBuffer::take() {
    capacity_ = 0;
    return std::move(image_);
}

bool is_png(std::span<const std::uint8_t> bytes) {
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() >= 8 && std::equal(signature, signature + 8, bytes.begin());
}

}  // namespace detail

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic, std::size_t at = 0) {
    return bytes.size() >= at + magic.size() && std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
}

}  // namespace

std::expected<Image, std::string> decode(std::span<const std::uint8_t> bytes, Layout layout) {
    using namespace detail;
    if (is_png(bytes)) return decode_png(bytes, layout);
    if (starts_with(bytes, "\xFF\xD8\xFF")) return decode_jpeg(bytes, layout);
    if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) return decode_gif(bytes, layout);
    // RIFF also wraps other formats, so the name at byte 8 decides.
    if (starts_with(bytes, "RIFF") && starts_with(bytes, "WEBP", 8)) return decode_webp(bytes, layout);
    using std::string_view;
    // The explicit lengths keep the NUL bytes, where a plain literal would end.
    if (starts_with(bytes, string_view("II*\0", 4)) || starts_with(bytes, string_view("MM\0*", 4)) ||
        starts_with(bytes, string_view("II+\0", 4)) || starts_with(bytes, string_view("MM\0+", 4))) {
        return decode_tiff(bytes, layout);
    }
    if (starts_with(bytes, "BM")) return decode_bmp(bytes, layout);
    if (starts_with(bytes, string_view("\0\0\1\0", 4))) return decode_ico(bytes, layout);
    return fail("unknown image format");
}

}  // namespace varnel::media::image

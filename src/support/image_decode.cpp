/*
 * Decodes an image held in memory with stb_image in two steps: the header gives the size, which is
 * checked against the pixel limit, and only then are the pixels decoded. Failures come back as
 * text.
 */
#include "support/image_decode.h"

#include <climits>

// The one place that compiles stb_image. Only decoding from memory is used.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>

namespace varnel::support::image {

std::expected<Image, std::string> decode(std::span<const std::uint8_t> bytes, int channels) {
    // stb takes the length as an int, so a larger size must not reach the cast.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected(std::string("image too large"));
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    int length = static_cast<int>(bytes.size());
    int width = 0, height = 0, source_channels = 0;
    if (!stbi_info_from_memory(data, length, &width, &height, &source_channels)) {
        const char* reason = stbi_failure_reason();
        return std::unexpected(std::string(reason ? reason : "unknown image format"));
    }
    // Widened first: 50000 × 50000 is 2500000000, which overflows a 32-bit int.
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPixels) {
        return std::unexpected(std::string("image too large"));
    }
    stbi_uc* pixels = stbi_load_from_memory(data, length, &width, &height, &source_channels, channels);
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        return std::unexpected(std::string(reason ? reason : "corrupt image"));
    }
    Image image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    // The requested count, since stb converts to it; source_channels tells only what the input
    // held.
    image.channels = channels;
    image.pixels.reset(pixels);  // stb allocates with malloc
    return image;
}

}  // namespace varnel::support::image

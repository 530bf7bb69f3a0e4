#pragma once
// The image transforms: web optimisation, background removal and the social-media
// frame. They take encoded image bytes and answer with a PNG.
#include <cstdint>
#include <memory>

#include "transforms/builtin/factories.h"

namespace varnel::transforms::builtin {

struct Pixel {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Pixel&) const = default;
};

// `src` composited over `dst` in single precision; a result without coverage is (0, 0, 0, 0).
Pixel blend_pixel_over(Pixel dst, Pixel src);

// Image bytes are present (of any length); the declared content type does not matter.
bool has_image_content(const ClipboardContent& content);

struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PictureSize&) const = default;
};

// The size web optimisation gives a picture: unchanged up to 1920 px a side, else
// fitted into a 1920 px box computed in single precision.
PictureSize web_optimized_size(PictureSize size);

std::unique_ptr<TransformHandler> make_image_web_optimize(TransformInfo info);
std::unique_ptr<TransformHandler> make_background_removal(TransformInfo info);
std::unique_ptr<TransformHandler> make_screenshot_to_social(TransformInfo info);

}  // namespace varnel::transforms::builtin

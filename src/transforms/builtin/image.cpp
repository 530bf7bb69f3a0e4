/*
 * Turns encoded image bytes into a new PNG in three ways: shrinking, keying out a background
 * colour, and framing on a gradient with a shadow. Each handler passes its body to a shared
 * wrapper, which checks for an image, runs the body and wraps the bytes or the failure. A body
 * decodes to RGBA first, so the pixel code can step four bytes at a time, and ends in the PNG
 * encoder. Shrinking and keying work on whole pictures in memory, while framing paints one canvas
 * row at a time for the encoder. Keying and framing refuse empty pictures before their pixel
 * arithmetic, which subtracts one from unsigned sides.
 */
#include "transforms/builtin/image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <span>
#include <vector>

#include "media_api/image_decode.h"
#include "media_api/png.h"
#include "transforms/builtin/resample.h"

namespace varnel::transforms::builtin {
namespace {

namespace png = media_api::png;
using media_api::image::Image;

constexpr std::uint32_t kWebMaxSide = 1920;

// Drops the fraction, so 23.5 gives 23. The clamp comes first because converting an out-of-range
// float to an integer is undefined.
std::uint8_t clamp_truncate(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f)); }

Result<Image> load_rgba(const std::vector<std::uint8_t>& bytes) {
    auto image = media_api::image::decode(bytes, media_api::image::Layout::Rgba);
    if (!image) return std::unexpected(AppError::transform("Failed to load image: " + image.error()));
    return std::move(*image);
}

Result<std::vector<std::uint8_t>> encode_rgba(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                                              png::Level level, std::string_view failure) {
    auto encoded = png::encode({width, height, png::Color::Rgba, level}, pixels);
    if (!encoded) return std::unexpected(AppError::transform(std::string(failure) + encoded.error()));
    return std::move(*encoded);
}

Pixel pixel_at(const std::uint8_t* p) { return {p[0], p[1], p[2], p[3]}; }

void store(std::uint8_t* p, Pixel px) {
    p[0] = px.r;
    p[1] = px.g;
    p[2] = px.b;
    p[3] = px.a;
}

// The shared shape of the three bodies: bytes required, inner failures reported
// as a failed outcome under the transform's own prefix.
template <typename Body>
Result<TransformResult> run_image_body(const ClipboardContent& content, std::string_view prefix, Body body) {
    if (!content.image) return std::unexpected(AppError::transform("No image content"));
    Result<std::vector<std::uint8_t>> png_bytes = body(*content.image);
    if (!png_bytes) return TransformResult::failed(std::string(prefix) + png_bytes.error().display());
    return TransformResult::ok(ClipboardContent::with_image(std::move(*png_bytes)));
}

// Holds the one acceptance test for the image handlers, which inherit the constructor and add only
// execute.
class ImageTransform : public DescribedTransform {
public:
    using DescribedTransform::DescribedTransform;
    bool can_handle(const ClipboardContent& content) const override { return has_image_content(content); }
};

// A picture already within the limit is still encoded again at the Best level, with its pixels
// untouched. One with a zero side also comes back from web_optimized_size unchanged, so it goes
// straight to the encoder.
Result<std::vector<std::uint8_t>> web_optimize(const std::vector<std::uint8_t>& bytes) {
    auto image = load_rgba(bytes);
    if (!image) return std::unexpected(image.error());
    PictureSize size{image->width, image->height};
    PictureSize target = web_optimized_size(size);
    if (target == size) {
        return encode_rgba(image->pixels.get(), size.width, size.height, png::Level::Best, "Failed to encode image: ");
    }
    auto resized =
        transforms::builtin::resize_lanczos3(image->pixels.get(), size.width, size.height, 4, target.width, target.height);
    image->pixels.reset();  // the full-size copy is no longer needed while encoding
    return encode_rgba(resized.data(), target.width, target.height, png::Level::Best, "Failed to encode image: ");
}

class ImageWebOptimize final : public ImageTransform {
public:
    using ImageTransform::ImageTransform;
    Result<TransformResult> execute(const ClipboardContent& content) const override {
        return run_image_body(content, "Image optimization failed: ", web_optimize);
    }
};

// Averages the colour of the four corner pixels and ignores their alpha. Both sides must be
// non-zero, or the subtractions wrap. Reds of 250, 251, 252 and 254 sum to 1007, and shifting by
// two gives 251. The sum is at most 1020, so the result fits a byte. In a picture one pixel wide
// or high some corners coincide, which does no harm.
Pixel background_colour(const Image& image) {
    // Widened to size_t so that the offsets below are not multiplied in 32 bits.
    const std::size_t w = image.width, h = image.height;
    const std::uint8_t* p = image.pixels.get();
    const std::uint8_t* corners[4] = {p, p + (w - 1) * 4, p + (h - 1) * w * 4, p + ((h - 1) * w + w - 1) * 4};
    unsigned sum[3] = {0, 0, 0};
    for (const auto* c : corners) {
        for (int i = 0; i < 3; ++i) sum[i] += c[i];
    }
    return {static_cast<std::uint8_t>(sum[0] >> 2), static_cast<std::uint8_t>(sum[1] >> 2),
            static_cast<std::uint8_t>(sum[2] >> 2), 255};
}

// The key's alpha from the colour distance d = floor(sqrt(squared distance)):
// transparent below 30, opaque above 59, a ramp between. Only squared distances
// in [900, 3600) fall on the ramp, so those 2,700 are worked out once.
class KeyedAlpha {
public:
    KeyedAlpha() {
        for (unsigned sq = kNear; sq < kFar; ++sq) {
            auto d = static_cast<unsigned>(std::sqrt(static_cast<double>(sq)));
            // 7650 is 30 * 255, so d = 30 gives 0 and d = 45 gives 3825 / 30 = 127. The last step,
            // d = 59, gives 246, and 255 starts at 60. The table starts at d = 30, so the unsigned
            // subtraction cannot wrap.
            ramp_[sq - kNear] = static_cast<std::uint8_t>((d * 255 - 7650) / 30);
        }
    }
    // Compares colour only; the alpha of both pixels is ignored. The differences are signed ints,
    // and the largest sum of squares is 195,075.
    std::uint8_t operator()(Pixel px, Pixel background) const {
        int dr = px.r - background.r, dg = px.g - background.g, db = px.b - background.b;
        auto sq = static_cast<unsigned>(dr * dr + dg * dg + db * db);
        // These two tests also keep the table index in range; without the first, the subtraction
        // below would wrap.
        if (sq < kNear) return 0;
        if (sq >= kFar) return 255;
        return ramp_[sq - kNear];
    }

private:
    // Thresholds are kept squared so that a pixel needs no square root.
    static constexpr unsigned kNear = 30 * 30, kFar = 60 * 60;
    std::array<std::uint8_t, kFar - kNear> ramp_{};
};

Result<std::vector<std::uint8_t>> remove_background(const std::vector<std::uint8_t>& bytes) {
    auto image = load_rgba(bytes);
    if (!image) return std::unexpected(image.error());
    if (image->width == 0 || image->height == 0) {
        return std::unexpected(AppError::transform("Invalid image dimensions"));
    }
    // Checked before keying, so a picture the encoder would refuse costs no pass over its pixels.
    if (auto error = png::size_error(image->width, image->height)) {
        return std::unexpected(AppError::transform("Failed to encode PNG: " + *error));
    }
    Pixel background = background_colour(*image);
    // Built on the first call and shared by later ones; the language makes that initialisation
    // thread-safe, and the table is only read afterwards.
    static const KeyedAlpha keyed_alpha;
    // Keyed in place: the decoded picture is this run's own.
    std::uint8_t* p = image->pixels.get();
    for (std::size_t i = 0; i < image->size(); i += 4) {
        Pixel px = pixel_at(p + i);
        p[i + 3] = keyed_alpha(px, background);
    }
    return encode_rgba(p, image->width, image->height, png::Level::Fast, "Failed to encode PNG: ");
}

class BackgroundRemoval final : public ImageTransform {
public:
    using ImageTransform::ImageTransform;
    Result<TransformResult> execute(const ClipboardContent& content) const override {
        return run_image_body(content, "Background removal failed: ", remove_background);
    }
};

constexpr std::uint32_t kFramePad = 60;     // left and top margin
// With 60 before the picture, 80 remain after it: an 800 x 600 picture gets a 940 x 740 canvas,
// and the shadow's offset of 8 still leaves 72 on the right and bottom.
constexpr std::uint32_t kFrameExtra = 140;  // added to each side's length
constexpr std::uint32_t kShadowOffset = 8;
constexpr std::uint32_t kShadowRamp = 20;  // distance from the edge at which the shadow is full
constexpr std::uint32_t kMaxCornerRadius = 12;

// Needs r to be at most half of each side, so that w - r and h - r cannot wrap. Only the four r by
// r corner squares are tested, against a circle centred r pixels in. With r = 12, pixel (3, 3) is
// 9 away on both axes, and 162 > 144 puts it outside; (4, 4) gives 128 and stays. A radius of 0
// cuts nothing.
bool outside_rounded_corner(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, std::uint32_t r) {
    bool band_x = x < r || x >= w - r;
    bool band_y = y < r || y >= h - r;
    if (!band_x || !band_y) return false;
    std::int64_t cx = x < r ? r : w - r - 1;
    std::int64_t cy = y < r ? r : h - r - 1;
    std::int64_t dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy > std::int64_t{r} * r;
}

// The canvas is never held whole: each row is painted (gradient, then shadow, then
// picture, as the layers stack) just before the encoder takes it.
class CanvasRows {
public:
    // Keeps a reference, so the image and its pixels must outlive the canvas. The radius is capped
    // at half the shorter side: a picture 10 pixels wide gets 5.
    explicit CanvasRows(const Image& image)
        : image_(image),
          w_(image.width),
          h_(image.height),
          width_(w_ + kFrameExtra),
          height_(h_ + kFrameExtra),
          radius_(std::min({w_ / 2, h_ / 2, kMaxCornerRadius})),
          row_(std::size_t{width_} * 4) {}

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

    // The pointer leads to the one shared row buffer and holds only until the next call. The
    // gradient overwrites the whole row first, so nothing of an earlier row shows through.
    const std::uint8_t* operator()(std::uint32_t y) {
        paint_gradient(y);
        const std::uint32_t shadow_at = kFramePad + kShadowOffset;
        // The first comparison guards the unsigned subtraction in the second; the same holds for
        // the picture below.
        if (y >= shadow_at && y - shadow_at < h_) paint_shadow(y - shadow_at);
        if (y >= kFramePad && y - kFramePad < h_) paint_picture(y - kFramePad);
        return row_.data();
    }

private:
    std::uint8_t* at(std::uint32_t x) { return row_.data() + std::size_t{x} * 4; }

    // Fades from (30, 30, 46) at the top towards (17, 17, 27). Row 370 of 740 has t = 0.5 and
    // gives (23, 23, 36).
    void paint_gradient(std::uint32_t y) {
        float t = static_cast<float>(y) / static_cast<float>(height_);
        float u = 1.0f - t;
        std::uint8_t c1 = clamp_truncate(u * 30.0f + t * 17.0f);
        std::uint8_t c2 = clamp_truncate(u * 46.0f + t * 27.0f);
        for (std::uint32_t x = 0; x < width_; ++x) store(at(x), {c1, c1, c2, 255});
    }

    // Row y of the shadow square, which starts 8 px right of and below the picture.
    // It lies on the row's one gradient colour, so each strength's blend is worked
    // out once per row rather than once per pixel.
    void paint_shadow(std::uint32_t y) {
        const std::uint32_t offset = kFramePad + kShadowOffset;
        // Must be read before any shadow pixel is stored, while the row holds only gradient.
        const Pixel under = pixel_at(at(offset));
        std::array<Pixel, kShadowRamp + 1> shades;
        for (std::uint32_t e = 0; e <= kShadowRamp; ++e) {
            auto a = e >= kShadowRamp
                         ? std::uint8_t{100}
                         : static_cast<std::uint8_t>(static_cast<float>(e) / static_cast<float>(kShadowRamp) * 100.0f);
            shades[e] = blend_pixel_over(under, {0, 0, 0, a});
        }
        // The cap keeps the index within the shades. Strength follows the distance to the nearest
        // edge: five pixels in gives alpha 25, and the edge itself gives 0.
        const std::uint32_t ey = std::min({y, h_ - 1 - y, kShadowRamp});
        for (std::uint32_t x = 0; x < w_; ++x) {
            store(at(x + offset), shades[std::min({x, w_ - 1 - x, ey})]);
        }
    }

    // Only the first and last `radius_` rows can hold a pixel outside a rounded corner.
    void paint_picture(std::uint32_t y) {
        const std::uint8_t* src = image_.pixels.get() + std::size_t{y} * w_ * 4;
        const bool corner_row = y < radius_ || y >= h_ - radius_;
        for (std::uint32_t x = 0; x < w_; ++x, src += 4) {
            if (src[3] == 0) continue;
            if (corner_row && outside_rounded_corner(x, y, w_, h_, radius_)) continue;
            Pixel px = pixel_at(src);
            std::uint8_t* p = at(x + kFramePad);
            // An opaque pixel would blend to itself, so it is stored directly. Others mix with the
            // gradient and shadow already in the row.
            store(p, px.a == 255 ? px : blend_pixel_over(pixel_at(p), px));
        }
    }

    const Image& image_;
    // Members are initialised in this order, and the widths, the radius and the row buffer are
    // computed from those before them.
    const std::uint32_t w_, h_, width_, height_, radius_;
    std::vector<std::uint8_t> row_;
};

Result<std::vector<std::uint8_t>> frame_for_social(const std::vector<std::uint8_t>& bytes) {
    auto image = load_rgba(bytes);
    if (!image) return std::unexpected(image.error());
    if (image->width == 0 || image->height == 0) {
        return std::unexpected(AppError::transform("Invalid image dimensions"));
    }
    CanvasRows canvas(*image);
    // A long thin picture within the decoder's cap can still ask for a canvas the
    // writer would refuse; refuse it before painting.
    if (auto error = png::size_error(canvas.width(), canvas.height())) {
        return std::unexpected(AppError::transform("Failed to encode PNG: " + *error));
    }
    // std::ref passes the painter itself rather than a copy with its own row buffer.
    auto encoded = png::encode({canvas.width(), canvas.height(), png::Color::Rgba, png::Level::Fast}, std::ref(canvas));
    if (!encoded) return std::unexpected(AppError::transform("Failed to encode PNG: " + encoded.error()));
    return std::move(*encoded);
}

class ScreenshotToSocial final : public ImageTransform {
public:
    using ImageTransform::ImageTransform;
    Result<TransformResult> execute(const ClipboardContent& content) const override {
        return run_image_body(content, "Screenshot to social failed: ", frame_for_social);
    }
};

}  // namespace

// Colours are weighted by their alpha and divided by the combined alpha, since pixels are stored
// unpremultiplied. Black at alpha 100 over an opaque 30 leaves 30 * 155 / 255, which truncates to
// 18.
Pixel blend_pixel_over(Pixel dst, Pixel src) {
    float sa = static_cast<float>(src.a) / 255.0f;
    float da = static_cast<float>(dst.a) / 255.0f;
    float k = 1.0f - sa;
    float oa = da * k + sa;
    // Both pixels are fully transparent here, and the division below would be 0 / 0.
    if (oa == 0.0f) return {0, 0, 0, 0};
    auto channel = [&](std::uint8_t d, std::uint8_t s) {
        float c = ((static_cast<float>(d) * da) * k + static_cast<float>(s) * sa) / oa;
        return clamp_truncate(c);
    };
    return {channel(dst.r, src.r), channel(dst.g, src.g), channel(dst.b, src.b), clamp_truncate(oa * 255.0f)};
}

bool has_image_content(const ClipboardContent& content) { return content.image.has_value(); }

// The box sides are truncated, then one ratio, the smaller, scales both sides to keep the
// proportions. For 3840 x 101 the box is 1920 x 50, so the ratio is 50 / 101 and the result 1901 x
// 50. Zero sides return early, before they could be divisors.
PictureSize web_optimized_size(PictureSize size) {
    const std::uint32_t w = size.width, h = size.height;
    if ((w <= kWebMaxSide && h <= kWebMaxSide) || w == 0 || h == 0) return size;
    float s = static_cast<float>(kWebMaxSide) / static_cast<float>(std::max(w, h));
    auto box_w = static_cast<std::uint32_t>(static_cast<float>(w) * s);
    auto box_h = static_cast<std::uint32_t>(static_cast<float>(h) * s);
    double ratio = std::min(static_cast<double>(box_w) / w, static_cast<double>(box_h) / h);
    auto side = [&](std::uint32_t n) {
        return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::round(n * ratio)));
    };
    return {side(w), side(h)};
}

// The handler classes are local to this file, so other code obtains them through these factories.
std::unique_ptr<TransformHandler> make_image_web_optimize(TransformInfo info) {
    return std::make_unique<ImageWebOptimize>(std::move(info));
}

std::unique_ptr<TransformHandler> make_background_removal(TransformInfo info) {
    return std::make_unique<BackgroundRemoval>(std::move(info));
}

std::unique_ptr<TransformHandler> make_screenshot_to_social(TransformInfo info) {
    return std::make_unique<ScreenshotToSocial>(std::move(info));
}

}  // namespace varnel::transforms::builtin

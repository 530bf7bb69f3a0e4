/*
 * Turns text into a PNG of a QR symbol and a picture of one back into text. Both directions use
 * the media module's drawing table and return its error if it cannot be had. Writing asks the
 * table for the symbol, then feeds the enlarged rows to the PNG encoder one module row at a time.
 * Reading decodes the picture, reduces it to one grey channel, hands that to the reader and
 * accepts only a UTF-8 payload.
 */
#include "transforms/builtin/qr.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/utf8.h"
#include "media_api/image_decode.h"
#include "media_api/png.h"
#include "transforms/builtin/media_module.h"

namespace varnel::transforms::builtin {
namespace {

namespace png = media_api::png;

constexpr int kQuietZone = 4;          // modules on every side
constexpr int kModulePixels = 8 * 10;  // 8 px per module, enlarged ten times

class TextToQr final : public DescribedTransform {
public:
    using DescribedTransform::DescribedTransform;

    Result<TransformResult> execute(const ClipboardContent& content) const override {
        auto text = require_text(content);
        if (!text) return std::unexpected(text.error());
        auto png_bytes = render_qr_png({reinterpret_cast<const std::uint8_t*>(text->data()), text->size()});
        if (!png_bytes) return std::unexpected(png_bytes.error());
        return TransformResult::ok(ClipboardContent::with_image(std::move(*png_bytes)));
    }

};

// Grey pictures arrive as one channel already; others become grey in place, so the
// reader's input is the decoded buffer itself.
void to_luma(media_api::image::Image& image) {
    if (image.channels == 1) return;
    std::uint8_t* p = image.pixels.get();
    // Widening the first factor makes the multiplication run in size_t rather than in a narrower
    // type.
    const std::size_t count = std::size_t{image.width} * image.height;
    for (std::size_t i = 0; i < count; ++i) {
        // Converting in place works because pixel i is written at byte i but read from byte 3i on,
        // and its three channels are read before the write; no unread pixel is overwritten.
        const std::uint8_t* rgb = p + i * 3;
        float y = 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2];
        // Adding 0.5 makes the truncating cast round to nearest, and the cap holds white's 255.5
        // at 255. Pure red gives 54.213, stored as 54.
        p[i] = static_cast<std::uint8_t>(std::min(255.0f, y + 0.5f));
    }
    image.channels = 1;
}

class QrToText final : public DescribedTransform {
public:
    using DescribedTransform::DescribedTransform;

    Result<TransformResult> execute(const ClipboardContent& content) const override {
        if (!content.image) return std::unexpected(AppError::transform("No image content"));
        // The layout matters to to_luma, which leaves one channel alone and otherwise steps by
        // three bytes per pixel.
        auto image = media_api::image::decode(*content.image, media_api::image::Layout::GreyOrRgb);
        if (!image) return std::unexpected(AppError::transform("Failed to decode image: " + image.error()));
        // An empty picture (a BMP may declare one) holds no code.
        if (image->width == 0 || image->height == 0) return TransformResult::failed("No QR code found in image");
        to_luma(*image);
        // Asked for only now, so an undecodable or empty picture is refused without opening the
        // module.
        auto drawing = media::drawing();
        if (!drawing) return std::unexpected(drawing.error());
        media::QrReading found = (*drawing)->read_qr(image->pixels.get(), image->width, image->height);
        if (found.outcome == media::QrReading::Outcome::NotFound) {
            return TransformResult::failed("No QR code found in image");
        }
        if (found.outcome == media::QrReading::Outcome::Failed) {
            return std::unexpected(AppError::transform("Failed to decode QR code: " + found.failure));
        }
        // The raw payload, not the reader's charset-guessed text: anything but UTF-8 is refused.
        std::string text = std::move(found.payload);
        if (!base::utf8::is_valid(text)) {
            return std::unexpected(AppError::transform("Failed to decode QR code: EncodingError"));
        }
        return TransformResult::ok_text(std::move(text));
    }

};

}  // namespace

Result<std::vector<std::uint8_t>> render_qr_png(std::span<const std::uint8_t> data) {
    auto drawing = media::drawing();
    if (!drawing) return std::unexpected(drawing.error());
    auto code = (*drawing)->qr_symbol(data);
    if (!code) return std::unexpected(code.error());
    const int modules = code->size;
    // The quiet zone counts on both sides: a symbol of 21 modules gives 29, and at 80 pixels each
    // a side of 2320.
    const int side_modules = modules + 2 * kQuietZone;
    const auto side = static_cast<std::uint32_t>(side_modules * kModulePixels);
    // One row per module row, standing 80 times: the enlarged picture (219 MB at
    // version 40) is never held whole, and each module row is deflated once.
    std::vector<std::uint8_t> row(side);
    // Starts above the symbol, so the first four rows and the last four come out as quiet zone.
    int row_module = -kQuietZone;
    auto dark_at = [&](int mx, int my) {
        return code->modules[static_cast<std::size_t>(my) * static_cast<std::size_t>(modules) +
                             static_cast<std::size_t>(mx)] != 0;
    };
    // Each call yields the next module row and advances row_module, so the calls must come in
    // order from top to bottom. The result points into the shared row buffer, whose content holds
    // only until the next call.
    auto runs = [&]() -> png::RowRun {
        const int my = row_module++;
        for (int m = 0; m < side_modules; ++m) {
            int mx = m - kQuietZone;
            // The range tests come before dark_at, which checks nothing itself: a negative
            // coordinate cast to size_t would index far outside the modules.
            bool dark = my >= 0 && my < modules && mx >= 0 && mx < modules && dark_at(mx, my);
            // The loop repaints the full width on each call, so nothing of the previous module row
            // remains. Dark is 0 and light 255 in the grey picture.
            std::fill_n(row.begin() + std::ptrdiff_t{m} * kModulePixels, kModulePixels, dark ? 0 : 255);
        }
        return {row.data(), kModulePixels};
    };
    auto encoded = png::encode_runs({side, side, png::Color::Gray, png::Level::Fast}, runs);
    if (!encoded) return std::unexpected(AppError::transform("Failed to encode PNG: " + encoded.error()));
    return std::move(*encoded);
}

std::unique_ptr<TransformHandler> make_text_to_qr(TransformInfo info) {
    return std::make_unique<TextToQr>(std::move(info));
}

std::unique_ptr<TransformHandler> make_qr_to_text(TransformInfo info) {
    return std::make_unique<QrToText>(std::move(info));
}

}  // namespace varnel::transforms::builtin

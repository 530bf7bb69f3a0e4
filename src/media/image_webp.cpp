// WebP on libwebp; of an animation, the first frame as the animation shows it.
#include <webp/decode.h>
#include <webp/demux.h>

#include "support/image_codecs.h"

namespace varnel::support::image::detail {
namespace {

std::string webp_error(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_NOT_ENOUGH_DATA: return "WebP data ends early";
        case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
        case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported WebP feature";
        default: return "corrupt WebP data";
    }
}

Decoded decode_still(std::span<const std::uint8_t> bytes, const WebPBitstreamFeatures& features, int channels) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return fail("unsupported WebP library");
    const auto width = static_cast<std::uint32_t>(features.width), height = static_cast<std::uint32_t>(features.height);
    RowBuffer rows(width, height, channels);
    // Untouched pages of a large buffer cost nothing, so data that ends early costs
    // only the rows it reached.
    if (!rows.reserve_all(false)) return fail("out of memory");
    config.output.colorspace = channels == 4 ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = rows.row(0);
    config.output.u.RGBA.stride = static_cast<int>(rows.row_bytes());
    config.output.u.RGBA.size = rows.row_bytes() * height;
    VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) return fail(webp_error(status));
    return rows.take();
}

struct Animation {
    WebPAnimDecoder* decoder = nullptr;
    ~Animation() { WebPAnimDecoderDelete(decoder); }
};

Decoded decode_first_frame(std::span<const std::uint8_t> bytes, int channels) {
    WebPData data{bytes.data(), bytes.size()};
    // The canvas size is checked before the animation decoder allocates two canvases.
    WebPDemuxState state;
    WebPDemuxer* demux = WebPDemuxPartial(&data, &state);
    std::uint32_t width = demux ? WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH) : 0;
    std::uint32_t height = demux ? WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT) : 0;
    WebPDemuxDelete(demux);
    if (state == WEBP_DEMUX_PARSE_ERROR) return fail("corrupt WebP data");
    if (state != WEBP_DEMUX_DONE) return fail("WebP data ends early");
    if (too_many_pixels(width, height)) return fail("image too large");

    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return fail("unsupported WebP library");
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    Animation animation;
    animation.decoder = WebPAnimDecoderNew(&data, &options);
    if (!animation.decoder) return fail("corrupt WebP data");
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(animation.decoder, &canvas, &timestamp)) return fail("corrupt WebP data");
    RowBuffer rows(width, height, channels);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* out = rows.row(y);
        if (!out) return fail("out of memory");
        rgba_to(canvas + std::size_t{y} * width * 4, width, channels, out);
    }
    return rows.take();
}

}  // namespace

Decoded decode_webp(std::span<const std::uint8_t> bytes, Layout layout) {
    WebPBitstreamFeatures features;
    VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
    if (status != VP8_STATUS_OK) return fail(webp_error(status));
    const int channels = channels_for(layout, false);
    if (features.has_animation) return decode_first_frame(bytes, channels);
    if (too_many_pixels(static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height))) {
        return fail("image too large");
    }
    return decode_still(bytes, features, channels);
}

}  // namespace varnel::support::image::detail

// WebP on libwebp; of an animation, the first frame as the animation shows it.
#include <cstdint>
#include <webp/decode.h>
#include <webp/demux.h>

#include "media/image_codecs.h"

namespace varnel::media::image::detail {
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

struct Demuxer {
    WebPDemuxer* demux = nullptr;
    WebPIterator frame{};
    bool has_frame = false;
    ~Demuxer() {
        if (has_frame) WebPDemuxReleaseIterator(&frame);
        WebPDemuxDelete(demux);
    }
};

// The first frame of an animation as the animation shows it: the screen starts
// transparent and the first frame always replaces what it covers, so the frame is
// decoded straight into a zeroed picture at its place. No canvas of the library's
// own (it would clear and copy two of them), and the screen's untouched pages
// cost nothing.
Decoded decode_first_frame(std::span<const std::uint8_t> bytes, int channels) {
    WebPData data{bytes.data(), bytes.size()};
    WebPDemuxState state;
    Demuxer demuxer;
    demuxer.demux = WebPDemuxPartial(&data, &state);
    if (state == WEBP_DEMUX_PARSE_ERROR || !demuxer.demux) return fail("corrupt WebP data");
    if (state != WEBP_DEMUX_DONE) return fail("WebP data ends early");
    const std::uint32_t width = WebPDemuxGetI(demuxer.demux, WEBP_FF_CANVAS_WIDTH);
    const std::uint32_t height = WebPDemuxGetI(demuxer.demux, WEBP_FF_CANVAS_HEIGHT);
    if (too_many_pixels(width, height)) return fail("image too large");
    demuxer.has_frame = WebPDemuxGetFrame(demuxer.demux, 1, &demuxer.frame) != 0;
    const WebPIterator& frame = demuxer.frame;
    // The demuxer keeps every frame inside the screen; checked again, as the writes depend on it.
    if (!demuxer.has_frame || frame.width <= 0 || frame.height <= 0 || frame.x_offset < 0 || frame.y_offset < 0 ||
        std::uint64_t(frame.x_offset) + std::uint64_t(frame.width) > width ||
        std::uint64_t(frame.y_offset) + std::uint64_t(frame.height) > height) {
        return fail("corrupt WebP data");
    }

    WebPBitstreamFeatures features;
    if (WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &features) != VP8_STATUS_OK ||
        features.width != frame.width || features.height != frame.height) {
        return fail("corrupt WebP data");
    }

    RowBuffer rows(width, height, channels);
    if (!rows.reserve_all(true)) return fail("out of memory");
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return fail("unsupported WebP library");
    config.output.colorspace = channels == 4 ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = rows.row(static_cast<std::uint32_t>(frame.y_offset)) +
                                std::size_t(frame.x_offset) * std::size_t(channels);
    config.output.u.RGBA.stride = static_cast<int>(rows.row_bytes());
    config.output.u.RGBA.size = rows.row_bytes() * std::size_t(frame.height - 1) +
                                std::size_t(frame.width) * std::size_t(channels);
    VP8StatusCode status = WebPDecode(frame.fragment.bytes, frame.fragment.size, &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) return fail(webp_error(status));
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

}  // namespace varnel::media::image::detail

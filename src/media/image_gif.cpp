// GIF on giflib's record-level reader: the first frame only, drawn on a transparent
// picture of the logical screen's size. (giflib's whole-file reader would allocate
// every frame of an animation before looking at any.)
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/image_codecs.h"

namespace varnel::media::image::detail {
namespace {

struct Source {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

int on_read(GifFileType* gif, GifByteType* out, int length) {
    auto* source = static_cast<Source*>(gif->UserData);
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), source->bytes.size() - source->at);
    std::memcpy(out, source->bytes.data() + source->at, n);
    source->at += n;
    return static_cast<int>(n);
}

struct File {
    GifFileType* gif = nullptr;
    ~File() {
        if (gif) DGifCloseFile(gif, nullptr);
    }
};

std::string gif_error(int code) {
    if (code == D_GIF_ERR_READ_FAILED) return "GIF data ends early";
    const char* text = GifErrorString(code);
    return text ? text : "corrupt GIF data";
}

struct Frame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    const ColorMapObject* colours = nullptr;
    int transparent = -1;
};

// Skips extensions up to the first image, remembering its transparent colour.
std::expected<Frame, std::string> first_frame(GifFileType* gif) {
    Frame frame;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
        if (type == TERMINATE_RECORD_TYPE) return std::unexpected(std::string("GIF has no image"));
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                frame.transparent = (block[1] & 1) ? block[4] : -1;
            }
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
        const GifImageDesc& desc = gif->Image;
        frame.left = desc.Left, frame.top = desc.Top, frame.width = desc.Width, frame.height = desc.Height;
        frame.interlaced = desc.Interlace;
        frame.colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        return frame;
    }
}

void draw(const Frame& frame, const GifPixelType* indices, std::uint8_t* rgba_row) {
    std::uint8_t* out = rgba_row + std::size_t(frame.left) * 4;
    for (int x = 0; x < frame.width; ++x, out += 4) {
        int index = indices[x];
        if (index == frame.transparent) continue;
        if (index < frame.colours->ColorCount) {
            const GifColorType& c = frame.colours->Colors[index];
            out[0] = c.Red, out[1] = c.Green, out[2] = c.Blue;
        }  // a colour beyond the table is black
        out[3] = 255;
    }
}

// The frame's rows in file order: the four passes of an interlaced frame, else top down.
std::vector<int> row_order(const Frame& frame) {
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(frame.height));
    if (!frame.interlaced) {
        for (int y = 0; y < frame.height; ++y) order.push_back(y);
        return order;
    }
    const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = starts[pass]; y < frame.height; y += steps[pass]) order.push_back(y);
    }
    return order;
}

}  // namespace

Decoded decode_gif(std::span<const std::uint8_t> bytes, Layout layout) {
    Source source{bytes, 0};
    int error = 0;
    File file;
    file.gif = DGifOpen(&source, on_read, &error);
    if (!file.gif) return fail(gif_error(error));
    GifFileType* gif = file.gif;
    const auto width = static_cast<std::uint32_t>(gif->SWidth), height = static_cast<std::uint32_t>(gif->SHeight);
    if (too_many_pixels(width, height)) return fail("image too large");

    auto frame = first_frame(gif);
    if (!frame) return fail(frame.error());
    if (!frame->colours) return fail("GIF has no colour table");
    if (std::uint64_t(frame->left) + frame->width > width || std::uint64_t(frame->top) + frame->height > height) {
        return fail("GIF frame lies outside the picture");
    }

    const int channels = channels_for(layout, false);
    RowBuffer rows(width, height, channels);
    if (width == 0 || height == 0) return rows.take();
    // The screen outside the frame is transparent (black without alpha) whatever the
    // file holds, so the picture starts zeroed, which costs nothing until touched,
    // and only the frame's rows are drawn, in the order the file gives them.
    if (!rows.reserve_all(true)) return fail("out of memory");
    std::vector<std::uint8_t> rgba(std::size_t{width} * 4);
    std::vector<GifPixelType> indices(static_cast<std::size_t>(frame->width));
    for (int y : row_order(*frame)) {
        if (DGifGetLine(gif, indices.data(), frame->width) == GIF_ERROR) return fail(gif_error(gif->Error));
        std::uint8_t* out = rows.row(static_cast<std::uint32_t>(frame->top + y));
        std::fill(rgba.begin(), rgba.end(), 0);
        draw(*frame, indices.data(), rgba.data());
        rgba_to(rgba.data(), width, channels, out);
    }
    return rows.take();
}

}  // namespace varnel::media::image::detail

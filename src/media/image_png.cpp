// PNG on libpng: rows are read one at a time into a buffer that grows with them.
#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "media/image_codecs.h"
#include "media/log.h"

namespace varnel::media::image::detail {
namespace {

// Deflate gives at most 1032 bytes for one byte of input.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

struct Source {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    std::string error;
};

// libpng names the chunk a message is about; a name that is not a known chunk
// comes from the input and is not repeated. Quoted names (of ICC profiles) neither.
std::string clean_message(std::string_view message) {
    static const std::array<std::string_view, 24> known = {
        "IHDR", "PLTE", "IDAT", "IEND", "tRNS", "cHRM", "gAMA", "iCCP", "sBIT", "sRGB", "tEXt", "zTXt",
        "iTXt", "bKGD", "hIST", "pHYs", "sPLT", "tIME", "oFFs", "pCAL", "sCAL", "sTER", "eXIf", "acTL"};
    std::string out;
    std::size_t colon = message.find(": ");
    if (colon != std::string_view::npos && message.substr(0, colon).find(' ') == std::string_view::npos &&
        std::find(known.begin(), known.end(), message.substr(0, colon)) == known.end()) {
        out = "chunk" + std::string(message.substr(colon));
    } else {
        out = message;
    }
    for (std::size_t open = out.find('\''); open != std::string::npos; open = out.find('\'', open + 3)) {
        std::size_t close = out.find('\'', open + 1);
        if (close == std::string::npos) break;
        out.replace(open, close - open + 1, "'…'");
    }
    return out;
}

void on_error(png_structp png, png_const_charp message) {
    auto* source = static_cast<Source*>(png_get_error_ptr(png));
    source->error = clean_message(message ? message : "corrupt PNG data");
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp message) {
    log.debug(kLogTarget, "PNG: {}", clean_message(message ? message : ""));
}

void on_read(png_structp png, png_bytep out, size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (length > source->bytes.size() - source->at) png_error(png, "PNG data ends early");
    std::memcpy(out, source->bytes.data() + source->at, length);
    source->at += length;
}

// Between setjmp and a possible longjmp only trivially destructible locals live.
bool read_header(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    return true;
}

bool apply_transforms(png_structp png, png_infop info, int channels, int* passes) {
    if (setjmp(png_jmpbuf(png))) return false;
    const int type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    const bool grey = (type & PNG_COLOR_MASK_COLOR) == 0;
    if (depth == 16) png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (grey && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (channels == 4) {
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    } else {
        png_set_strip_alpha(png);
    }
    if (grey && channels != 1) png_set_gray_to_rgb(png);
    *passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

// Every row of every pass; the rows of a plain picture are handed out (and the
// buffer grown) only as they are reached.
bool read_rows(png_structp png, int passes, RowBuffer& rows, std::uint32_t height) {
    if (setjmp(png_jmpbuf(png))) return false;
    for (int pass = 0; pass < passes; ++pass) {
        for (std::uint32_t y = 0; y < height; ++y) {
            std::uint8_t* row = rows.row(y);
            if (!row) png_error(png, "out of memory");
            png_read_row(png, row, nullptr);
        }
    }
    return true;
}

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The compressed pixel bytes present, counted over the IDAT chunks.
std::uint64_t idat_bytes(std::span<const std::uint8_t> bytes) {
    std::uint64_t total = 0;
    std::uint64_t at = 8;
    while (at + 8 <= bytes.size()) {
        std::uint64_t length = be32(bytes.data() + at);
        std::string_view type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
        if (type == "IEND") break;
        if (type == "IDAT") total += std::min<std::uint64_t>(length, bytes.size() - at - 8);
        at += 12 + length;
    }
    return total;
}

// Grey rows averaged in blocks of `factor` × `factor` as they arrive, so a picture
// past the pixel cap is held only at its reduced size. `line` holds one source row
// and `sums` one reduced row's totals.
bool read_rows_reduced(png_structp png, std::uint32_t width, std::uint32_t height, std::uint32_t factor,
                       std::uint8_t* line, std::uint32_t* sums, RowBuffer& rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    const std::uint32_t out_width = (width + factor - 1) / factor;
    for (std::uint32_t y = 0; y < height; ++y) {
        png_read_row(png, line, nullptr);
        for (std::uint32_t x = 0; x < width; ++x) sums[x / factor] += line[x];
        const std::uint32_t block_rows = y % factor + 1;
        if (block_rows < factor && y + 1 < height) continue;
        std::uint8_t* out = rows.row(y / factor);
        if (!out) png_error(png, "out of memory");
        for (std::uint32_t c = 0; c < out_width; ++c) {
            const std::uint32_t block_columns = std::min(factor, width - c * factor);
            const std::uint32_t count = block_columns * block_rows;
            out[c] = static_cast<std::uint8_t>((sums[c] + count / 2) / count);
            sums[c] = 0;
        }
    }
    return true;
}

// The smallest whole factor that brings the picture under the pixel cap.
std::uint32_t reduction_for(std::uint64_t width, std::uint64_t height) {
    std::uint32_t factor = 2;
    while (too_many_pixels((width + factor - 1) / factor, (height + factor - 1) / factor)) ++factor;
    return factor;
}

struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Reader() { png_destroy_read_struct(&png, &info, nullptr); }
};

}  // namespace

Decoded decode_png(std::span<const std::uint8_t> bytes, Layout layout) {
    Source source{bytes, 0, {}};
    Reader reader;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, on_error, on_warning);
    if (!reader.png) return fail("out of memory");
    reader.info = png_create_info_struct(reader.png);
    if (!reader.info) return fail("out of memory");
    png_set_read_fn(reader.png, &source, on_read);
    if (!read_header(reader.png, reader.info)) return fail(source.error);

    png_uint_32 width = 0, height = 0;
    int depth = 0, type = 0, interlace = 0;
    png_get_IHDR(reader.png, reader.info, &width, &height, &depth, &type, &interlace, nullptr, nullptr);
    const bool grey = (type & PNG_COLOR_MASK_COLOR) == 0;
    // A grey picture read for its shapes may pass the cap: it is reduced while read,
    // so its memory stays within the cap's.
    const bool reducible = grey && layout == Layout::GreyOrRgb && interlace == PNG_INTERLACE_NONE &&
                           std::uint64_t{width} * height <= kMaxReducedGreyPixels;
    if (too_many_pixels(width, height) && !reducible) return fail("image too large");
    // The smallest raw form of the claimed picture must fit what the IDAT chunks
    // can inflate to, or the data cannot hold it.
    std::uint64_t bits = std::uint64_t{width} * png_get_channels(reader.png, reader.info) * depth;
    if ((bits + 7) / 8 * height > kMaxDeflateRatio * (idat_bytes(bytes) + 1)) return fail("PNG data ends early");

    const int channels = channels_for(layout, grey);
    int passes = 1;
    if (!apply_transforms(reader.png, reader.info, channels, &passes)) return fail(source.error);
    if (png_get_channels(reader.png, reader.info) != channels) return fail("unsupported PNG layout");

    if (too_many_pixels(width, height)) {
        const std::uint32_t factor = reduction_for(width, height);
        std::vector<std::uint8_t> line(width);
        std::vector<std::uint32_t> sums((width + factor - 1) / factor, 0);
        RowBuffer rows((width + factor - 1) / factor, (height + factor - 1) / factor, 1);
        if (!read_rows_reduced(reader.png, width, height, factor, line.data(), sums.data(), rows)) {
            return fail(source.error);
        }
        return rows.take();
    }
    RowBuffer rows(width, height, channels);
    if (passes > 1 && !rows.reserve_all(false)) return fail("out of memory");
    if (!read_rows(reader.png, passes, rows, height)) return fail(source.error);
    return rows.take();
}

}  // namespace varnel::media::image::detail

#include "support/png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace varnel::support::png {
namespace {

struct Sink {
    std::vector<std::uint8_t>* out;
    std::string error;
};

void on_error(png_structp png, png_const_charp message) {
    auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
    sink->error = message ? message : "unknown error";
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    sink->out->insert(sink->out->end(), data, data + length);
}

void on_flush(png_structp) {}

int color_type(Color color) {
    switch (color) {
        case Color::Gray: return PNG_COLOR_TYPE_GRAY;
        case Color::Rgb: return PNG_COLOR_TYPE_RGB;
        case Color::Rgba: return PNG_COLOR_TYPE_RGB_ALPHA;
    }
    return PNG_COLOR_TYPE_RGB_ALPHA;
}

// Everything between setjmp and a possible longjmp lives here; its locals are all
// trivially destructible, so the jump skips no destructor. `previous` holds a copy
// of the last row written.
bool write_rows(png_structp png, png_infop info, const Format& format, const RowSource& rows, std::uint8_t* previous,
                std::size_t row_bytes) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, format.width, format.height, 8, color_type(format.color), PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, format.level == Level::Best ? 9 : 1);
    // All five filters from the start, so that Up stays available for every row.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < format.height; ++y) {
        const std::uint8_t* row = rows(y);
        // A row equal to the one above filters to zeros with Up, which is what the
        // per-row heuristic would pick too; skipping the trial of the five filters
        // makes tall pictures of repeated rows (enlarged QR codes) cheap.
        bool repeat = y > 0 && std::memcmp(row, previous, row_bytes) == 0;
        png_set_filter(png, PNG_FILTER_TYPE_BASE, repeat ? PNG_FILTER_UP : PNG_ALL_FILTERS);
        png_write_row(png, row);
        if (!repeat) std::memcpy(previous, row, row_bytes);
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

std::size_t channels(Color color) {
    switch (color) {
        case Color::Gray: return 1;
        case Color::Rgb: return 3;
        case Color::Rgba: return 4;
    }
    return 4;
}

std::optional<std::string> size_error(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return "image has a side of zero pixels";
    if (width > PNG_USER_WIDTH_MAX) return "image width exceeds the PNG writer's limit";
    if (height > PNG_USER_HEIGHT_MAX) return "image height exceeds the PNG writer's limit";
    return std::nullopt;
}

std::expected<std::vector<std::uint8_t>, std::string> encode(const Format& format, const RowSource& rows) {
    if (auto error = size_error(format.width, format.height)) return std::unexpected(*error);
    std::vector<std::uint8_t> out;
    Sink sink{&out, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
    if (!png) return std::unexpected(std::string("cannot create the PNG writer"));
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return std::unexpected(std::string("cannot create the PNG header"));
    }
    png_set_write_fn(png, &sink, on_write, on_flush);
    std::size_t row_bytes = static_cast<std::size_t>(format.width) * channels(format.color);
    std::vector<std::uint8_t> previous(row_bytes);
    bool ok = write_rows(png, info, format, rows, previous.data(), row_bytes);
    png_destroy_write_struct(&png, &info);
    if (!ok) return std::unexpected(sink.error);
    return out;
}

std::expected<std::vector<std::uint8_t>, std::string> encode(const Format& format, const std::uint8_t* pixels) {
    std::size_t row_bytes = static_cast<std::size_t>(format.width) * channels(format.color);
    return encode(format, [&](std::uint32_t y) { return pixels + y * row_bytes; });
}

}  // namespace varnel::support::png

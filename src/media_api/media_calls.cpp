// The core's side of image decoding and PNG writing: the codecs live in the media
// module (src/media), opened on the first call; each call here forwards to it.
#include "base/loadable_module.h"
#include "media_api/image_decode.h"
#include "media_api/image_module.h"
#include "media_api/png.h"

namespace varnel::media_api {
namespace {

// The static is initialised once, even when several threads call first, and it keeps a failure as
// well as a table: if opening the module fails, later calls return that same error without another
// try.
std::expected<const ImageTable*, std::string> images() {
    static const auto table = base::modules::table<ImageTable>(kModule, kImageTable);
    return table;
}

}  // namespace

std::expected<image::Image, std::string> image::decode(std::span<const std::uint8_t> bytes, Layout layout) {
    auto table = images();
    if (!table) return std::unexpected(table.error());
    return (*table)->decode(bytes, layout);
}

// Answered here without the module, so a caller can work out row and buffer sizes even when the
// module cannot be opened.
std::size_t png::channels(Color color) {
    switch (color) {
        case Color::Gray: return 1;
        case Color::Rgb: return 3;
        case Color::Rgba: return 4;
    }
    return 4;
}

std::optional<std::string> png::size_error(std::uint32_t width, std::uint32_t height) {
    auto table = images();
    // A module that cannot be opened is reported as a reason to refuse the size, so nullopt also
    // means that the module is there.
    if (!table) return table.error();
    return (*table)->png_size_error(width, height);
}

std::expected<std::vector<std::uint8_t>, std::string> png::encode(const Format& format, const RowSource& rows) {
    auto table = images();
    if (!table) return std::unexpected(table.error());
    return (*table)->png_encode(format, rows);
}

std::expected<std::vector<std::uint8_t>, std::string> png::encode_runs(const Format& format, const RunSource& runs) {
    auto table = images();
    if (!table) return std::unexpected(table.error());
    return (*table)->png_encode_runs(format, runs);
}

std::expected<std::vector<std::uint8_t>, std::string> png::encode(const Format& format, const std::uint8_t* pixels) {
    std::size_t row_bytes = static_cast<std::size_t>(format.width) * channels(format.color);
    // Only the row form crosses the module's table, so the buffer is served as rows: at 100 RGB
    // pixels a row takes 300 bytes, and row 2 starts at byte 600.
    return encode(format, [&](std::uint32_t y) { return pixels + y * row_bytes; });
}

}  // namespace varnel::media_api

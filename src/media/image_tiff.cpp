// TIFF on libtiff's RGBA reader, which knows every photometric kind; the first
// page only. Messages of the library reach our log, never standard error.
#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "media/image_codecs.h"
#include "media/log.h"

namespace varnel::media::image::detail {
namespace {

// Bounds a single allocation inside libtiff, not their sum; open() hands it over with the other
// options.
constexpr tmsize_t kMaxLibraryAllocation = 512L * 1024 * 1024;

// Shared by the I/O callbacks and the error handler through a raw pointer, so it must outlive the
// TIFF handle: decode_tiff declares it before File, which is then destroyed first. A seek may
// leave `at` beyond the end of `bytes`.
struct Source {
    std::span<const std::uint8_t> bytes;
    std::uint64_t at = 0;
    std::string error;
};

Source& source_of(thandle_t handle) { return *static_cast<Source*>(handle); }

tmsize_t on_read(thandle_t handle, void* out, tmsize_t length) {
    Source& s = source_of(handle);
    // Testing `at` first keeps the subtraction below from wrapping after a seek past the end. Near
    // the end the count returned is simply shorter than asked.
    if (length <= 0 || s.at >= s.bytes.size()) return 0;
    std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(length), s.bytes.size() - s.at);
    std::memcpy(out, s.bytes.data() + s.at, n);
    s.at += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t on_write(thandle_t, void*, tmsize_t) { return 0; }

toff_t on_seek(thandle_t handle, toff_t offset, int whence) {
    Source& s = source_of(handle);
    std::uint64_t base = whence == SEEK_CUR ? s.at : whence == SEEK_END ? s.bytes.size() : 0;
    // A sum that would wrap is refused and the position stays as it was; a position past the end
    // is accepted, and reads there return 0.
    if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
    s.at = base + offset;
    return s.at;
}

int on_close(thandle_t) { return 0; }
toff_t on_size(thandle_t handle) { return source_of(handle).bytes.size(); }
int on_map(thandle_t, void**, toff_t*) { return 0; }
void on_unmap(thandle_t, void*, toff_t) {}

std::string format(const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

int on_error(TIFF*, void* handle, const char*, const char* fmt, va_list args) {
    Source& s = source_of(handle);
    // The first message is kept, since later ones are often only its consequences.
    if (s.error.empty()) s.error = format(fmt, args);
    return 1;  // handled: the process-wide handler, which prints, is not called
}

int on_warning(TIFF*, void*, const char*, const char* fmt, va_list args) {
    if (log.enabled(kLogTarget, varnel::log::Level::Debug)) log.debug(kLogTarget, "TIFF: {}", format(fmt, args));
    return 1;
}

struct File {
    TIFF* tif = nullptr;
    ~File() {
        if (tif) TIFFClose(tif);
    }
};

TIFF* open(Source& source) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibraryAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options, on_error, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options, on_warning, &source);
    // "m": read through the procedures, never from a mapping the codecs might touch.
    TIFF* tif = TIFFClientOpenExt("TIFF", "rm", &source, on_read, on_write, on_seek, on_close, on_size, on_map,
                                  on_unmap, options);
    // The library has taken over the settings by the time the open call returns, so the options
    // can go whether or not it succeeded.
    TIFFOpenOptionsFree(options);
    return tif;
}

// Every strip or tile must lie inside the file: a file cut short is refused before
// the picture is allocated.
bool data_present(TIFF* tif, std::uint64_t size) {
    std::uint32_t count = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    if (count == 0) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint64_t offset = TIFFGetStrileOffset(tif, i), length = TIFFGetStrileByteCount(tif, i);
        // The offset is compared first so that size - offset cannot wrap. With size 100 and offset
        // 90, a length of 20 exceeds the 10 bytes left and is refused. An empty strip or tile
        // counts as absent.
        if (length == 0 || offset > size || length > size - offset) return false;
    }
    return true;
}

std::string error_or(const Source& source, std::string_view otherwise) {
    return source.error.empty() ? std::string(otherwise) : source.error;
}

// libtiff hands unassociated alpha back premultiplied; undo it so that colours mean
// what they mean in every other format.
void unpremultiply(std::uint8_t* rgba, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i, rgba += 4) {
        unsigned a = rgba[3];
        if (a == 0 || a == 255) continue;
        // Alpha 128 turns 64 into (16320 + 64) / 128 = 128. A channel larger than its alpha would
        // pass 255, hence the clamp: 200 gives 398.
        for (int c = 0; c < 3; ++c) rgba[c] = static_cast<std::uint8_t>(std::min(255u, (rgba[c] * 255u + a / 2) / a));
    }
}

}  // namespace

Decoded decode_tiff(std::span<const std::uint8_t> bytes, Layout layout) {
    Source source{bytes, 0, {}};
    File file;
    file.tif = open(source);
    if (!file.tif) return fail(error_or(source, "corrupt TIFF data"));
    TIFF* tif = file.tif;

    std::uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    if (too_many_pixels(width, height)) return fail("image too large");
    // An absent size tag leaves its zero and ends here too, before data_present, which refuses a
    // file without strips.
    if (width == 0 || height == 0) return RowBuffer(width, height, channels_for(layout, false)).take();
    if (!data_present(tif, bytes.size())) return fail("TIFF data ends early");

    char message[1024] = "";
    if (!TIFFRGBAImageOK(tif, message)) return fail(message);
    TIFFRGBAImage reader;
    if (!TIFFRGBAImageBegin(&reader, tif, 1, message)) return fail(message);
    // Without this the raster's first row would be the bottom of the picture.
    reader.req_orientation = ORIENTATION_TOPLEFT;
    const bool unassociated = reader.alpha == EXTRASAMPLE_UNASSALPHA;
    const bool grey =
        (reader.photometric == PHOTOMETRIC_MINISBLACK || reader.photometric == PHOTOMETRIC_MINISWHITE) &&
        reader.samplesperpixel - (reader.alpha ? 1 : 0) == 1;
    // Four channels whatever the layout, because the reader writes one 32-bit word per pixel; the
    // narrowing comes afterwards, in place.
    RowBuffer rows(width, height, 4);
    bool ok = rows.reserve_all(false) &&
              TIFFRGBAImageGet(&reader, reinterpret_cast<std::uint32_t*>(rows.row(0)), width, height);
    TIFFRGBAImageEnd(&reader);
    if (!ok) return fail(error_or(source, "corrupt TIFF data"));

    Image image = rows.take();
    std::uint8_t* p = image.pixels.get();
    const std::size_t count = std::size_t{width} * height;
    // Each word holds red in its lowest byte, so only a big-endian machine needs a swap to get R,
    // G, B, A in memory.
    if constexpr (std::endian::native == std::endian::big) {
        auto* words = reinterpret_cast<std::uint32_t*>(p);
        for (std::size_t i = 0; i < count; ++i) words[i] = __builtin_bswap32(words[i]);
    }
    // Must precede the narrowing, which drops alpha.
    if (unassociated) unpremultiply(p, count);
    const int channels = channels_for(layout, grey);
    if (channels == 1) {
        // Grey has equal colour channels, so red serves. Writing at i never overtakes reading at i
        // * 4.
        for (std::size_t i = 0; i < count; ++i) p[i] = p[i * 4];
    } else if (channels == 3) {
        // Rows go top down because source and target overlap: at width 10, row 2 is read from byte
        // 80 and written to bytes 60 to 89, short of row 3's source at 120.
        for (std::uint32_t y = 0; y < height; ++y) rgba_to(p + std::size_t{y} * width * 4, width, 3, p + std::size_t{y} * width * 3);
    }
    image.channels = channels;
    return image;
}

}  // namespace varnel::media::image::detail

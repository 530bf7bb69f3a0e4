// BMP and ICO readers of our own (no Debian codec reads them). Both are
// uncompressed, so every pixel's bytes must be in the file before anything is
// allocated. RLE, embedded JPEG and PNG compression in BMP are refused.
#include <algorithm>
#include <bit>
#include <optional>
#include <vector>

#include "media/image_codecs.h"

namespace varnel::media::image::detail {
namespace {

// Built byte by byte, so the file's little-endian numbers come out the same on any host and at any
// alignment. The caller must have checked that the bytes are there.
std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8); }
std::uint32_t le32(const std::uint8_t* p) { return le16(p) | (le16(p + 2) << 16); }

struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // Accepts a mask whose set bits form one run: 0x7C00 gives shift 10 and 5 bits, and 0x7C00 >>
    // 10 is 31, five ones. 0x0500 has a gap (5 against the expected 3) and is refused. A zero mask
    // passes untested as a channel of no bits, because shifting by 32 is undefined.
    static std::optional<Channel> of(std::uint32_t mask) {
        Channel c{mask, mask ? std::countr_zero(mask) : 0, std::popcount(mask)};
        if (mask && (mask >> c.shift) != (std::uint32_t{0xFFFFFFFF} >> (32 - c.bits))) return std::nullopt;
        return c;
    }
    // The field's value widened to 8 bits by repeating its bits (5-bit 31 gives 255).
    std::uint8_t read(std::uint32_t v) const {
        if (bits == 0) return 0;
        std::uint32_t value = (v & mask) >> shift;
        int n = bits;
        if (n > 8) value >>= n - 8, n = 8;
        std::uint32_t out = value << (8 - n);
        // 5-bit 16 starts as 128, then gains 128 >> 5 = 4, giving 132.
        for (int s = n; s < 8; s += n) out |= out >> s;
        return static_cast<std::uint8_t>(out);
    }
};

struct Dib {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool top_down = false;
    std::uint32_t bpp = 0;
    Channel red, green, blue, alpha;
    bool zero_alpha_is_opaque = false;  // plain 32-bit files often leave the fourth byte zero
    std::size_t palette_at = 0;
    std::size_t palette_count = 0;
    std::size_t palette_entry = 4;
    std::size_t pixels_at = 0;
    std::size_t stride = 0;
};

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6;

// The header at `at`, its masks and palette. `pixels_at` is the file's own data
// offset (BMP); an icon's pixels follow its palette, and its height counts the
// transparency mask too.
std::expected<Dib, std::string> read_dib(std::span<const std::uint8_t> file, std::size_t at,
                                         std::optional<std::size_t> pixels_at, std::string_view kind) {
    const std::string ends_early = std::string(kind) + " data ends early";
    if (file.size() < at + 4) return std::unexpected(ends_early);
    const std::uint8_t* h = file.data() + at;
    const std::uint32_t size = le32(h);
    Dib dib;
    std::uint32_t compression = kRgb;
    std::int64_t width = 0, height = 0;
    if (size == 12) {
        if (file.size() < at + 12) return std::unexpected(ends_early);
        // This short header has unsigned 16-bit sides and no compression field, so the height
        // cannot be negative and the rows run bottom up.
        width = le16(h + 4), height = le16(h + 6);
        if (le16(h + 8) != 1) return std::unexpected("corrupt " + std::string(kind) + " header");
        dib.bpp = le16(h + 10);
        dib.palette_entry = 3;
    } else if (size == 40 || size == 52 || size == 56 || size == 108 || size == 124) {
        if (file.size() < at + size) return std::unexpected(ends_early);
        // Signed in the file, held in 64 bits so that negating the height below cannot overflow.
        width = static_cast<std::int32_t>(le32(h + 4)), height = static_cast<std::int32_t>(le32(h + 8));
        if (le16(h + 12) != 1) return std::unexpected("corrupt " + std::string(kind) + " header");
        dib.bpp = le16(h + 14);
        compression = le32(h + 16);
        dib.palette_count = le32(h + 32);
    } else {
        return std::unexpected("unsupported " + std::string(kind) + " header");
    }
    if (compression == kRle8 || compression == kRle4) {
        return std::unexpected("RLE-compressed " + std::string(kind) + " is not supported");
    }
    if (compression != kRgb && compression != kBitfields && compression != kAlphaBitfields) {
        return std::unexpected("unsupported " + std::string(kind) + " compression");
    }
    const std::uint32_t bpp = dib.bpp;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        return std::unexpected("unsupported " + std::string(kind) + " bit depth");
    }
    if (width < 0 || height == INT32_MIN) return std::unexpected("corrupt " + std::string(kind) + " header");
    dib.top_down = height < 0;
    dib.width = static_cast<std::uint32_t>(width);
    dib.height = static_cast<std::uint32_t>(height < 0 ? -height : height);
    if (!pixels_at) dib.height /= 2;  // an icon's XOR picture, then its AND mask

    // Masks: inside the longer headers, else right after the 40-byte one.
    std::size_t after_header = at + size;
    std::uint32_t masks[4] = {0, 0, 0, 0};
    bool masked = compression == kBitfields || compression == kAlphaBitfields;
    if (masked) {
        if (bpp != 16 && bpp != 32) return std::unexpected("corrupt " + std::string(kind) + " header");
        std::size_t count = compression == kAlphaBitfields ? 4 : 3;
        std::size_t masks_at = size >= 52 ? at + 40 : after_header;
        if (size < 52) after_header += count * 4;
        if (file.size() < masks_at + count * 4) return std::unexpected(ends_early);
        for (std::size_t i = 0; i < count; ++i) masks[i] = le32(file.data() + masks_at + 4 * i);
        // The longer headers keep an alpha mask at offset 52 even when the compression names three
        // masks.
        if (compression == kBitfields && size >= 56) masks[3] = le32(file.data() + at + 52);
    } else if (bpp == 16) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (bpp == 32) {
        masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF, masks[3] = 0xFF000000;
        dib.zero_alpha_is_opaque = true;
    }
    auto red = Channel::of(masks[0]), green = Channel::of(masks[1]), blue = Channel::of(masks[2]),
         alpha = Channel::of(masks[3]);
    if (!red || !green || !blue || !alpha) return std::unexpected("corrupt " + std::string(kind) + " colour masks");
    dib.red = *red, dib.green = *green, dib.blue = *blue, dib.alpha = *alpha;

    dib.palette_at = after_header;
    if (bpp <= 8) {
        std::size_t full = std::size_t{1} << bpp;
        // Zero means a full palette, 256 entries at 8 bits; a count larger than the depth can
        // index is cut to that.
        if (dib.palette_count == 0 || dib.palette_count > full) dib.palette_count = full;
        // A file's palette ends where its pixels begin.
        std::size_t room = pixels_at && *pixels_at > dib.palette_at ? *pixels_at - dib.palette_at : 0;
        // With the palette at 54 and the pixels at 454 there is room for 400 / 4 = 100 entries;
        // read_row draws higher indexes black.
        if (pixels_at) dib.palette_count = std::min(dib.palette_count, room / dib.palette_entry);
        if (file.size() < dib.palette_at + dib.palette_count * dib.palette_entry) return std::unexpected(ends_early);
    } else {
        // A colour count in a deeper file is ignored, so an icon's pixels are looked for directly
        // after its header and masks.
        dib.palette_count = 0;
    }
    dib.pixels_at = pixels_at ? *pixels_at : dib.palette_at + dib.palette_count * dib.palette_entry;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4 = 16
    // bytes. The 64-bit product keeps a huge width from wrapping.
    dib.stride = static_cast<std::size_t>((std::uint64_t{dib.width} * bpp + 31) / 32 * 4);

    if (too_many_pixels(dib.width, dib.height)) return std::unexpected(std::string("image too large"));
    // Skipped for an empty picture, where height - 1 would wrap.
    if (dib.width && dib.height) {
        // The last row may lack its padding.
        std::uint64_t needed = std::uint64_t{dib.stride} * (dib.height - 1) + (std::uint64_t{dib.width} * bpp + 7) / 8;
        // Subtracting after the first test avoids a sum that could overflow. This check is what
        // lets read_row and source_row go without bounds tests of their own.
        if (dib.pixels_at > file.size() || needed > file.size() - dib.pixels_at) return std::unexpected(ends_early);
    }
    return dib;
}

// One source row as RGBA.
void read_row(std::span<const std::uint8_t> file, const Dib& dib, const std::uint8_t* src, std::uint8_t* out) {
    const std::uint32_t w = dib.width;
    if (dib.bpp <= 8) {
        const std::uint8_t* palette = file.data() + dib.palette_at;
        const unsigned per_byte = 8 / dib.bpp, mask = (1u << dib.bpp) - 1;
        for (std::uint32_t x = 0; x < w; ++x, out += 4) {
            // The leftmost pixel is in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
            // 0.
            unsigned shift = 8 - dib.bpp * (x % per_byte + 1);
            std::size_t index = (src[x / per_byte] >> shift) & mask;
            if (index < dib.palette_count) {
                const std::uint8_t* e = palette + index * dib.palette_entry;
                out[0] = e[2], out[1] = e[1], out[2] = e[0];
            } else {
                out[0] = out[1] = out[2] = 0;
            }
            out[3] = 255;
        }
        return;
    }
    if (dib.bpp == 24) {
        for (std::uint32_t x = 0; x < w; ++x, src += 3, out += 4) {
            out[0] = src[2], out[1] = src[1], out[2] = src[0], out[3] = 255;
        }
        return;
    }
    for (std::uint32_t x = 0; x < w; ++x, out += 4) {
        std::uint32_t v = dib.bpp == 16 ? le16(src + 2 * x) : le32(src + 4 * x);
        out[0] = dib.red.read(v), out[1] = dib.green.read(v), out[2] = dib.blue.read(v);
        out[3] = dib.alpha.bits ? dib.alpha.read(v) : 255;
    }
}

// Maps a row counted from the top to its place in the file: in a bottom-up picture of 10 rows, y =
// 0 is stored row 9. `y` must be below the height.
const std::uint8_t* source_row(std::span<const std::uint8_t> file, const Dib& dib, std::uint32_t y) {
    std::uint32_t stored = dib.top_down ? y : dib.height - 1 - y;
    return file.data() + dib.pixels_at + std::size_t{stored} * dib.stride;
}

// Stops at the first pixel with a non-zero alpha field, so a full scan is the price of pictures
// that have none.
bool any_alpha(std::span<const std::uint8_t> file, const Dib& dib) {
    if (!dib.alpha.bits) return false;
    for (std::uint32_t y = 0; y < dib.height; ++y) {
        const std::uint8_t* row = source_row(file, dib, y);
        for (std::uint32_t x = 0; x < dib.width; ++x) {
            if (le32(row + 4 * x) & dib.alpha.mask) return true;
        }
    }
    return false;
}

// An icon's AND mask: one bit per pixel, set where the picture is transparent.
struct AndMask {
    std::size_t at = 0;
    std::size_t stride = 0;
    bool transparent(std::span<const std::uint8_t> file, const Dib& dib, std::uint32_t x, std::uint32_t y) const {
        std::uint32_t stored = dib.top_down ? y : dib.height - 1 - y;
        // The highest bit is the leftmost pixel: x = 9 reads bit 6 of byte 1. decode_ico has
        // checked that the mask lies within the entry.
        return (file[at + std::size_t{stored} * stride + x / 8] >> (7 - x % 8)) & 1;
    }
};

// Takes the header by value because it may drop the alpha channel. Each row goes through an RGBA
// scratch row and then into the layout's channels; grey is not detected, so GreyOrRgb yields three
// channels here.
Decoded render(std::span<const std::uint8_t> file, Dib dib, Layout layout, std::optional<AndMask> and_mask) {
    const int channels = channels_for(layout, false);
    RowBuffer rows(dib.width, dib.height, channels);
    // Nothing to read or allocate; billions of empty rows must not be walked either.
    if (dib.width == 0 || dib.height == 0) return rows.take();
    bool use_mask = and_mask.has_value();
    // Unused alpha is dropped for plain 32-bit pictures and for icons. A BMP whose header names
    // its own alpha mask keeps it, so there all-zero alpha stays transparent.
    if (dib.alpha.bits && dib.zero_alpha_is_opaque | use_mask && !any_alpha(file, dib)) {
        dib.alpha = Channel{};  // the fourth byte was never written: opaque, or as the mask says
    } else if (dib.alpha.bits) {
        use_mask = false;  // an icon with real alpha ignores its mask
    }
    std::vector<std::uint8_t> rgba(std::size_t{dib.width} * 4);
    for (std::uint32_t y = 0; y < dib.height; ++y) {
        std::uint8_t* out = rows.row(y);
        if (!out) return fail("out of memory");
        read_row(file, dib, source_row(file, dib, y), rgba.data());
        if (use_mask) {
            for (std::uint32_t x = 0; x < dib.width; ++x) {
                // The colour is kept, so in a layout without alpha the mask has no effect.
                if (and_mask->transparent(file, dib, x, y)) rgba[std::size_t{x} * 4 + 3] = 0;
            }
        }
        rgba_to(rgba.data(), dib.width, channels, out);
    }
    return rows.take();
}

}  // namespace

Decoded decode_bmp(std::span<const std::uint8_t> bytes, Layout layout) {
    // 14 bytes of file header, with the pixel offset at byte 10, and the 4-byte size that opens
    // the next header.
    if (bytes.size() < 18) return fail("BMP data ends early");
    auto dib = read_dib(bytes, 14, le32(bytes.data() + 10), "BMP");
    if (!dib) return fail(dib.error());
    return render(bytes, *dib, layout, std::nullopt);
}

Decoded decode_ico(std::span<const std::uint8_t> bytes, Layout layout) {
    if (bytes.size() < 6) return fail("ICO data ends early");
    const std::size_t count = le16(bytes.data() + 4);
    if (count == 0) return fail("ICO has no image");
    if (bytes.size() < 6 + 16 * count) return fail("ICO data ends early");
    // The largest picture, the deepest of equal ones.
    const std::uint8_t* best = nullptr;
    std::uint64_t best_key = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = bytes.data() + 6 + 16 * i;
        // One byte holds each side, so 0 stands for 256.
        std::uint64_t side_w = e[0] ? e[0] : 256, side_h = e[1] ? e[1] : 256;
        // Area outranks depth: 48x48 at 4 bits beats 32x32 at 32 bits, and among equal keys the
        // first entry stays. A 256x256 area shifted by 16 needs more than 32 bits.
        std::uint64_t key = (side_w * side_h << 16) | le16(e + 6);
        if (!best || key > best_key) best = e, best_key = key;
    }
    const std::size_t length = le32(best + 8), offset = le32(best + 12);
    if (offset > bytes.size() || length > bytes.size() - offset) return fail("ICO data ends early");
    // Offsets inside the picture count from its own start, hence the header offset of 0 below.
    auto entry = bytes.subspan(offset, length);
    if (is_png(entry)) return decode_png(entry, layout);
    auto dib = read_dib(entry, 0, std::nullopt, "ICO");
    if (!dib) return fail(dib.error());
    // The mask follows the last full colour row, its own rows padded to 4 bytes: 48 pixels take
    // (48 + 31) / 32 * 4 = 8.
    AndMask mask{dib->pixels_at + dib->stride * dib->height, (std::size_t{dib->width} + 31) / 32 * 4};
    // The mask must be present even when render ends up ignoring it for real alpha.
    if (mask.at + mask.stride * dib->height > entry.size()) return fail("ICO data ends early");
    return render(entry, *dib, layout, mask);
}

}  // namespace varnel::media::image::detail

/*
 * Makes pictures and encodes them, so that a test can decode the bytes and compare pixels with the
 * source. A picture comes from pattern, or from indexed when the format needs a palette, and goes
 * to a writer that returns the finished file as Bytes. The png_file, tiff_file and bmp_file
 * overloads that take an Rgba fill in a spec and pass it on. No state is kept between calls.
 * Sample buffers are not measured against the stated sizes, so the caller must supply every row in
 * full.
 */
#pragma once
// Image files of every format the decoder reads, written in code (with the codecs
// where one exists, byte by byte for BMP and ICO), so tests need no binary fixtures.
#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnel::testing::images {

using Bytes = std::vector<std::uint8_t>;

// A picture as RGBA bytes; the writers take what their format stores from it.
struct Rgba {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> data;
    // Widening y first keeps the offset from wrapping at 32 bits; x and y are not checked. In a
    // picture 5 wide, pixel (2, 1) starts at byte 28.
    const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const { return &data[(std::size_t{y} * width + x) * 4]; }
    std::vector<int> pixel(std::uint32_t x, std::uint32_t y) const {
        const std::uint8_t* p = at(x, y);
        return {p[0], p[1], p[2], p[3]};
    }
};

// Smooth colours, an alpha that is never zero (lossless encoders may change the
// colour of invisible pixels), and some texture so that compressed data is not tiny.
inline Rgba pattern(std::uint32_t w, std::uint32_t h, bool opaque = false) {
    Rgba pic{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &pic.data[(std::size_t{y} * w + x) * 4];
            // max keeps a picture one pixel wide from dividing by zero. At width 5 the columns get
            // 0, 63, 127, 191 and 255.
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1u, w - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1u, h - 1));
            p[2] = static_cast<std::uint8_t>((x * 7 + y * 13) * 37 % 256);
            p[3] = opaque ? 255 : static_cast<std::uint8_t>(128 + (x + y) % 2 * 127);
        }
    }
    return pic;
}

inline void put16le(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v)), b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32le(Bytes& b, std::uint32_t v) { put16le(b, v & 0xFFFF), put16le(b, v >> 16); }

// ---- PNG, through libpng so that every colour type, depth and interlacing is at hand.
struct PngSpec {
    std::uint32_t width = 1, height = 1;
    int colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
    int bit_depth = 8;
    bool interlaced = false;
    std::vector<png_color> palette;
    std::vector<std::uint8_t> palette_alpha;  // tRNS of a palette picture
    Bytes rows;                               // packed as the file stores them (16-bit big-endian)
};

inline Bytes png_file(const PngSpec& spec) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The null handlers above select libpng's own, which report an error by a longjmp to this
    // point, so it must be set before the writing starts.
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png writer failed");
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    // The header has to be set first: the palette, the transparency and the row size below depend
    // on its colour type and depth.
    png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.colour_type,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty()) png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
    if (!spec.palette_alpha.empty()) {
        png_set_tRNS(png, info, spec.palette_alpha.data(), static_cast<int>(spec.palette_alpha.size()), nullptr);
    }
    png_write_info(png, info);
    // libpng works out the packed length: 5 pixels take 20 bytes as 8-bit RGBA but 1 byte at one
    // bit each.
    std::size_t row_bytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(spec.height);
    for (std::uint32_t y = 0; y < spec.height; ++y) rows[y] = const_cast<png_bytep>(&spec.rows[y * row_bytes]);
    // Makes all seven Adam7 passes itself when interlacing is on, so rows are given whole and in
    // picture order either way.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

inline Bytes png_file(const Rgba& pic, bool interlaced = false) {
    PngSpec spec{pic.width, pic.height, PNG_COLOR_TYPE_RGB_ALPHA, 8, interlaced, {}, {}, pic.data};
    return png_file(spec);
}

// Rewrites the size in a PNG's header and mends the header's CRC.
inline Bytes png_claiming(Bytes png, std::uint32_t w, std::uint32_t h) {
    auto put_be32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    // Width and height follow the 8-byte signature and the chunk's length and type. The pixel data
    // stay as they were, so the file claims a size it does not hold.
    put_be32(16, w);
    put_be32(20, h);
    // The CRC covers the 4-byte type and 13 data bytes from offset 12, and is stored right behind
    // them at 29. It must follow both size changes, or a decoder could reject the header for its
    // checksum.
    put_be32(29, static_cast<std::uint32_t>(::crc32(0, &png[12], 17)));
    return png;
}

// ---- JPEG through libjpeg: 1 (grey), 3 (RGB) or 4 (Adobe CMYK, stored inverted) components.
inline Bytes jpeg_file(std::uint32_t w, std::uint32_t h, int components, const std::uint8_t* samples,
                       bool progressive = false, int quality = 95) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates its own and grows it; the caller ends up owning it,
    // hence the free below.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // Defaults are chosen from in_color_space, so that must be set first, and the adjustments
    // below must come after or they would be overwritten.
    jpeg_set_defaults(&cinfo);
    // Keeps the four components as CMYK rather than YCCK. libjpeg does not invert them, so the
    // samples must come in inverted already.
    if (components == 4) jpeg_set_colorspace(&cinfo, JCS_CMYK);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < h) {
        // jpeg_write_scanlines moves next_scanline on, which drives the loop. Row 2 of a 5-pixel
        // RGB picture starts at sample 2 * 5 * 3 = 30.
        auto* row = const_cast<JSAMPROW>(samples + std::size_t{cinfo.next_scanline} * w * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

inline Bytes jpeg_file(const Rgba& pic, bool progressive = false) {
    std::vector<std::uint8_t> rgb;
    for (std::size_t i = 0; i < pic.data.size(); i += 4) rgb.insert(rgb.end(), &pic.data[i], &pic.data[i + 3]);
    return jpeg_file(pic.width, pic.height, 3, rgb.data(), progressive);
}

// ---- GIF through giflib.
struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::uint8_t> indices;  // row-major, top down
    int transparent = -1;
    bool interlaced = false;
};

inline Bytes gif_file(int screen_w, int screen_h, const std::vector<GifColorType>& colours,
                      const std::vector<GifFrame>& frames) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out,
                                [](GifFileType* g, const GifByteType* data, int n) {
                                    auto* o = static_cast<Bytes*>(g->UserData);
                                    o->insert(o->end(), data, data + n);
                                    return n;
                                },
                                &error);
    // Transparency needs a GIF89a extension block, and the version has to be chosen before the
    // screen descriptor writes the file header.
    EGifSetGifVersion(gif, true);
    // A GIF colour table holds a power of two, and GifMakeMapObject refuses other counts. Five
    // colours give a table of 8, the last three filled with black.
    int size = 2;
    while (size < static_cast<int>(colours.size())) size *= 2;
    std::vector<GifColorType> table(colours);
    table.resize(static_cast<std::size_t>(size));
    ColorMapObject* map = GifMakeMapObject(size, table.data());
    EGifPutScreenDesc(gif, screen_w, screen_h, 8, 0, map);
    for (const auto& f : frames) {
        if (f.transparent >= 0) {
            // The 1 sets the transparency flag and the two zeros are the delay. The block applies
            // to the image that follows, so it goes out before the image descriptor.
            std::uint8_t gce[4] = {1, 0, 0, static_cast<std::uint8_t>(f.transparent)};
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
        }
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, nullptr);
        std::vector<int> order;
        if (f.interlaced) {
            // giflib marks the image as interlaced but writes lines in the order given, so the
            // four passes are laid out here. A height of 10 gives 0 8, then 4, then 2 6, then 1 3
            // 5 7 9.
            const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
            for (int p = 0; p < 4; ++p)
                for (int y = starts[p]; y < f.height; y += steps[p]) order.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y) order.push_back(y);
        }
        for (int y : order) {
            EGifPutLine(gif, const_cast<GifPixelType*>(&f.indices[static_cast<std::size_t>(y * f.width)]), f.width);
        }
    }
    // Closing writes the trailer through the callback into out. The file object has its own copy
    // of the colour map, so map is freed separately.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// ---- WebP through libwebp: lossless or lossy stills, and animations.
inline Bytes webp_file(const Rgba& pic, bool lossless = true) {
    std::uint8_t* data = nullptr;
    int stride = static_cast<int>(pic.width * 4), w = static_cast<int>(pic.width), h = static_cast<int>(pic.height);
    std::size_t size = lossless ? WebPEncodeLosslessRGBA(pic.data.data(), w, h, stride, &data)
                                : WebPEncodeRGBA(pic.data.data(), w, h, stride, 90, &data);
    Bytes out(data, data + size);
    WebPFree(data);
    return out;
}

inline Bytes webp_animation(const std::vector<Rgba>& frames) {
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    // The first frame sets the canvas, so frames must not be empty and the others must have the
    // same size.
    int w = static_cast<int>(frames[0].width), h = static_cast<int>(frames[0].height);
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(w, h, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    for (const auto& f : frames) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.use_argb = 1, picture.width = w, picture.height = h;
        WebPPictureImportRGBA(&picture, f.data.data(), w * 4);
        WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
        timestamp += 100;
    }
    // Timestamps are start times in milliseconds, so the last frame needs an end. Two frames start
    // at 0 and 100, and this null frame at 200 gives the second its 100 ms.
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(encoder, &data);
    Bytes out(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return out;
}

// An animation of one still frame placed at (x, y) on a larger screen; the
// offsets must be even, as the format stores them halved.
inline Bytes webp_animation_at(std::uint32_t screen_width, std::uint32_t screen_height, const Rgba& frame,
                               int x, int y) {
    Bytes still = webp_file(frame);
    WebPMux* mux = WebPMuxNew();
    WebPMuxFrameInfo info{};
    info.bitstream = {still.data(), still.size()};
    info.x_offset = x, info.y_offset = y, info.duration = 100, info.id = WEBP_CHUNK_ANMF;
    info.dispose_method = WEBP_MUX_DISPOSE_NONE, info.blend_method = WEBP_MUX_BLEND;
    // The 1 makes the mux copy the bitstream instead of pointing into still.
    WebPMuxPushFrame(mux, &info, 1);
    WebPMuxAnimParams params{0xFF336699u, 0};  // a background colour the screen must not take
    WebPMuxSetAnimationParams(mux, &params);
    // Without an explicit size the canvas would shrink to the frame's extent: a 4 by 4 frame at
    // (2, 2) would give 6 by 6. The frame has to fit inside, or assembling fails.
    WebPMuxSetCanvasSize(mux, static_cast<int>(screen_width), static_cast<int>(screen_height));
    WebPData data;
    WebPDataInit(&data);
    if (WebPMuxAssemble(mux, &data) != WEBP_MUX_OK) throw std::runtime_error("cannot assemble the animation");
    Bytes out(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPMuxDelete(mux);
    return out;
}

// ---- TIFF through libtiff, written into memory.
struct TiffSpec {
    std::uint32_t width = 1, height = 1;
    int samples = 4;  // the last one is unassociated alpha when there are 2 or 4
    int bits = 8;
    int photometric = PHOTOMETRIC_RGB;
    int compression = COMPRESSION_NONE;
    std::uint32_t rows_per_strip = 4;
    Bytes rows;  // packed, native byte order for 16 bits
};

inline Bytes tiff_file(const TiffSpec& spec) {
    // A growing file in memory with one position, as libtiff seeks back to fill in offsets after
    // writing later data.
    struct Sink {
        Bytes bytes;
        std::uint64_t at = 0;
    } sink;
    TIFF* tif = TIFFClientOpen(
        "memory", "w", &sink,
        [](thandle_t h, void* buf, tmsize_t n) -> tmsize_t {
            auto* s = static_cast<Sink*>(h);
            // Clips the read to what is left, and to nothing when the position is past the end: 10
            // bytes, position 8 and n 4 give 2.
            tmsize_t got = std::min<tmsize_t>(n, static_cast<tmsize_t>(s->bytes.size() - std::min<std::uint64_t>(s->at, s->bytes.size())));
            if (got > 0) std::memcpy(buf, s->bytes.data() + s->at, static_cast<std::size_t>(got));
            s->at += static_cast<std::uint64_t>(std::max<tmsize_t>(got, 0));
            return got;
        },
        [](thandle_t h, void* buf, tmsize_t n) -> tmsize_t {
            auto* s = static_cast<Sink*>(h);
            // Grows only when the write passes the end. A gap left by a seek beyond it is filled
            // with zeros.
            if (s->bytes.size() < s->at + static_cast<std::uint64_t>(n)) s->bytes.resize(s->at + static_cast<std::uint64_t>(n));
            std::memcpy(s->bytes.data() + s->at, buf, static_cast<std::size_t>(n));
            s->at += static_cast<std::uint64_t>(n);
            return n;
        },
        [](thandle_t h, toff_t off, int whence) -> toff_t {
            auto* s = static_cast<Sink*>(h);
            s->at = whence == SEEK_SET ? off : whence == SEEK_CUR ? s->at + off : s->bytes.size() + off;
            return s->at;
        },
        [](thandle_t) { return 0; }, [](thandle_t h) -> toff_t { return static_cast<Sink*>(h)->bytes.size(); },
        [](thandle_t, void**, toff_t*) { return 0; }, [](thandle_t, void*, toff_t) {});
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, spec.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, spec.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, spec.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spec.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, spec.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, spec.compression);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, spec.rows_per_strip);
    if (spec.samples == 2 || spec.samples == 4) {
        std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // The division drops leftover bits, so a row must fill whole bytes: 3 pixels of 4 samples at
    // 16 bits take 24.
    std::size_t row_bytes = std::size_t{spec.width} * spec.samples * spec.bits / 8;
    for (std::uint32_t y = 0; y < spec.height; ++y) {
        TIFFWriteScanline(tif, const_cast<std::uint8_t*>(&spec.rows[y * row_bytes]), y, 0);
    }
    // Closing flushes the last strip and writes the directory, so the bytes are complete only
    // afterwards.
    TIFFClose(tif);
    return sink.bytes;
}

inline Bytes tiff_file(const Rgba& pic, int compression = COMPRESSION_NONE) {
    return tiff_file(TiffSpec{pic.width, pic.height, 4, 8, PHOTOMETRIC_RGB, compression, 4, pic.data});
}

// ---- BMP and ICO, byte by byte.
struct BmpSpec {
    std::int32_t width = 1, height = 1;  // a negative height stores the rows top down
    int bpp = 24;
    std::uint32_t compression = 0;
    std::uint32_t header_size = 40;
    std::vector<std::uint32_t> masks;  // written after a 40-byte header for bit fields
    std::vector<std::uint32_t> palette;  // 0x00RRGGBB
    Bytes pixels;                        // the stored rows, padding included
};

// The info header, masks and palette: a BMP's body, or an icon's picture without its pixels.
inline Bytes dib_header(const BmpSpec& s) {
    Bytes b;
    put32le(b, s.header_size);
    put32le(b, static_cast<std::uint32_t>(s.width));
    // The cast keeps the two's complement bits: -2 is stored as FE FF FF FF, which stands for two
    // rows top down.
    put32le(b, static_cast<std::uint32_t>(s.height));
    put16le(b, 1);
    put16le(b, static_cast<std::uint32_t>(s.bpp));
    put32le(b, s.compression);
    put32le(b, static_cast<std::uint32_t>(s.pixels.size()));
    put32le(b, 2835), put32le(b, 2835);
    put32le(b, static_cast<std::uint32_t>(s.palette.size()));
    put32le(b, 0);
    // The fields above fill 40 bytes; a longer header gets zeros up to its stated size, 84 of them
    // for 124. Masks and palette come after that.
    b.resize(s.header_size, 0);
    for (std::uint32_t m : s.masks) put32le(b, m);
    for (std::uint32_t c : s.palette) put32le(b, c);
    return b;
}

inline Bytes bmp_file(const BmpSpec& s) {
    Bytes body = dib_header(s);
    Bytes b = {'B', 'M'};
    // 14 is the length of the file header. A 2 by 2 picture at 32 bits has a 40-byte body and 16
    // bytes of pixels, so the size is 70 and the pixels start at 54.
    put32le(b, static_cast<std::uint32_t>(14 + body.size() + s.pixels.size()));
    put32le(b, 0);
    put32le(b, static_cast<std::uint32_t>(14 + body.size()));
    b.insert(b.end(), body.begin(), body.end());
    b.insert(b.end(), s.pixels.begin(), s.pixels.end());
    return b;
}

// Bottom-up 32-bit BGRA rows of a picture.
inline Bytes bgra_rows(const Rgba& pic) {
    Bytes rows;
    // Testing before the decrement lets an unsigned y reach row 0 and stop; height 3 gives 2, 1, 0
    // and height 0 gives nothing.
    for (std::uint32_t y = pic.height; y-- > 0;) {
        for (std::uint32_t x = 0; x < pic.width; ++x) {
            const std::uint8_t* p = pic.at(x, y);
            rows.insert(rows.end(), {p[2], p[1], p[0], p[3]});
        }
    }
    return rows;
}

inline Bytes bmp_file(const Rgba& pic) {
    return bmp_file(BmpSpec{static_cast<std::int32_t>(pic.width), static_cast<std::int32_t>(pic.height), 32, 0, 40,
                            {}, {}, bgra_rows(pic)});
}

struct IconEntry {
    std::uint32_t width, height;  // as the directory states them (256 is written as 0)
    int bpp;
    Bytes data;  // a PNG file, or a DIB whose height counts the AND mask too
};

inline Bytes ico_file(const std::vector<IconEntry>& entries) {
    Bytes b;
    put16le(b, 0), put16le(b, 1), put16le(b, static_cast<std::uint32_t>(entries.size()));
    // Pictures follow the 6-byte header and one 16-byte entry each: with two entries the first
    // starts at 38, and if it has 100 bytes the second starts at 138.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
    for (const auto& e : entries) {
        // The size field is one byte, where 0 means 256; the mask turns 256 into that 0.
        b.push_back(static_cast<std::uint8_t>(e.width & 0xFF));
        b.push_back(static_cast<std::uint8_t>(e.height & 0xFF));
        b.push_back(0), b.push_back(0);
        put16le(b, 1), put16le(b, static_cast<std::uint32_t>(e.bpp));
        put32le(b, static_cast<std::uint32_t>(e.data.size()));
        put32le(b, offset);
        offset += static_cast<std::uint32_t>(e.data.size());
    }
    for (const auto& e : entries) b.insert(b.end(), e.data.begin(), e.data.end());
    return b;
}

// A 32-bit icon picture: BGRA rows, then an AND mask of zeros.
inline Bytes icon_dib(const Rgba& pic) {
    // The height counts colour rows and mask rows, hence the doubling. pixels stays empty, so the
    // header gives an image size of 0, as uncompressed pictures may.
    BmpSpec s{static_cast<std::int32_t>(pic.width), static_cast<std::int32_t>(pic.height * 2), 32, 0, 40, {}, {}, {}};
    Bytes b = dib_header(s);
    Bytes rows = bgra_rows(pic);
    b.insert(b.end(), rows.begin(), rows.end());
    // The mask has one bit a pixel in rows padded to 4 bytes: width 33 takes 8 bytes a row. Zero
    // bits mask nothing out, which leaves transparency to the alpha bytes.
    b.resize(b.size() + (pic.width + 31) / 32 * 4 * pic.height, 0);
    return b;
}

// A picture of sixteen colours with its GIF palette and indices.
struct Indexed {
    Rgba rgba;
    std::vector<GifColorType> colours;
    std::vector<std::uint8_t> indices;
};

inline Indexed indexed(std::uint32_t w, std::uint32_t h) {
    Indexed out{{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)}, {}, {}};
    for (int i = 0; i < 16; ++i) {
        // Red rises by 16 each time, so the sixteen colours all differ and a wrong index shows as
        // a wrong colour.
        out.colours.push_back({static_cast<GifByteType>(i * 16), static_cast<GifByteType>(255 - i * 9),
                               static_cast<GifByteType>(i * 5 + 3)});
    }
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            // Steps of 3 and 5 make neighbours differ across and down, and sixteen pixels in a row
            // use every colour.
            auto index = static_cast<std::uint8_t>((x * 3 + y * 5) % 16);
            out.indices.push_back(index);
            const GifColorType& c = out.colours[index];
            std::uint8_t* p = &out.rgba.data[(std::size_t{y} * w + x) * 4];
            p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
        }
    }
    return out;
}

inline Bytes gif_of(const Indexed& pic, bool interlaced = false) {
    GifFrame frame{0, 0, static_cast<int>(pic.rgba.width), static_cast<int>(pic.rgba.height), pic.indices, -1,
                   interlaced};
    return gif_file(static_cast<int>(pic.rgba.width), static_cast<int>(pic.rgba.height), pic.colours, {frame});
}

struct Sample {
    std::string name;
    Bytes bytes;
};

// One valid file of every format and of the variants whose readers differ.
inline std::vector<Sample> every_format(std::uint32_t w, std::uint32_t h) {
    // Both sizes must stay within 1 to 256, as an icon directory entry cannot state more. JPEG and
    // lossy WebP only come close to pic, JPEG loses its alpha, and the gif samples hold few
    // instead.
    const Rgba pic = pattern(w, h);
    const Indexed few = indexed(w, h);
    return {
        {"png", png_file(pic)},
        {"interlaced png", png_file(pic, true)},
        {"jpeg", jpeg_file(pic)},
        {"progressive jpeg", jpeg_file(pic, true)},
        {"gif", gif_of(few)},
        {"interlaced gif", gif_of(few, true)},
        {"webp", webp_file(pic)},
        {"lossy webp", webp_file(pic, false)},
        {"animated webp", webp_animation({pic, pattern(w, h, true)})},
        {"tiff", tiff_file(pic)},
        {"tiff deflate", tiff_file(pic, COMPRESSION_ADOBE_DEFLATE)},
        {"bmp", bmp_file(pic)},
        {"ico", ico_file({{w, h, 32, icon_dib(pic)}})},
        {"ico with png", ico_file({{w, h, 32, png_file(pic)}})},
    };
}

}  // namespace varnel::testing::images

// JPEG on libjpeg-turbo: scanlines are read one at a time into a buffer that grows
// with them. Data that ends early is an error here, not a picture padded with grey.
#include <cstdio>  // jpeglib.h needs FILE
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <vector>

#include "media/image_codecs.h"
#include "media/log.h"

namespace varnel::media::image::detail {
namespace {

constexpr int kMaxScans = 1000;                          // real files have about ten
constexpr long kMaxCodecMemory = 768L * 1024 * 1024;     // the coefficients of a capped progressive file
constexpr int kMaxLoggedWarnings = 5;

struct Errors {
    jpeg_error_mgr manager;  // first, so the library's pointer is ours too
    std::jmp_buf jump;
    std::string message;
    int warnings = 0;
};

[[noreturn]] void stop(j_common_ptr cinfo, const char* message) {
    auto* errors = reinterpret_cast<Errors*>(cinfo->err);
    errors->message = message;
    std::longjmp(errors->jump, 1);
}

[[noreturn]] void on_error_exit(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, text);
    stop(cinfo, text);
}

void on_emit(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) stop(cinfo, "JPEG data ends early");
    auto* errors = reinterpret_cast<Errors*>(cinfo->err);
    if (++errors->warnings > kMaxLoggedWarnings) return;
    char text[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, text);
    log.debug(kLogTarget, "JPEG: {}", text);
}

void on_output(j_common_ptr) {}

void on_progress(j_common_ptr cinfo) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->input_scan_number > kMaxScans) stop(cinfo, "JPEG has too many scans");
}

struct Decoder {
    jpeg_decompress_struct cinfo{};
    Errors errors;
    jpeg_progress_mgr progress{};
    bool created = false;
    ~Decoder() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

// Between setjmp and a possible longjmp only trivially destructible locals live.
bool read_header(Decoder& d, std::span<const std::uint8_t> bytes) {
    if (setjmp(d.errors.jump)) return false;
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    d.cinfo.mem->max_memory_to_use = kMaxCodecMemory;
    d.progress.progress_monitor = on_progress;
    d.cinfo.progress = &d.progress;
    jpeg_mem_src(&d.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&d.cinfo, TRUE) != JPEG_HEADER_OK) stop(reinterpret_cast<j_common_ptr>(&d.cinfo), "JPEG has no image");
    return true;
}

bool start(Decoder& d) {
    if (setjmp(d.errors.jump)) return false;
    jpeg_start_decompress(&d.cinfo);
    return true;
}

// Adobe's CMYK is stored inverted, so the product of a channel and black is the
// colour channel itself.
std::uint8_t times(std::uint8_t x, std::uint8_t y) {
    unsigned t = unsigned{x} * y + 128;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

void cmyk_to(const std::uint8_t* cmyk, std::uint32_t width, int channels, std::uint8_t* out) {
    for (std::uint32_t x = 0; x < width; ++x, cmyk += 4, out += channels) {
        out[0] = times(cmyk[0], cmyk[3]);
        out[1] = times(cmyk[1], cmyk[3]);
        out[2] = times(cmyk[2], cmyk[3]);
        if (channels == 4) out[3] = 255;
    }
}

bool read_rows(Decoder& d, RowBuffer& rows, std::uint8_t* cmyk, int channels) {
    if (setjmp(d.errors.jump)) return false;
    const std::uint32_t width = d.cinfo.output_width;
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        std::uint8_t* row = rows.row(d.cinfo.output_scanline);
        if (!row) stop(reinterpret_cast<j_common_ptr>(&d.cinfo), "out of memory");
        JSAMPROW target = cmyk ? cmyk : row;
        if (jpeg_read_scanlines(&d.cinfo, &target, 1) != 1) stop(reinterpret_cast<j_common_ptr>(&d.cinfo), "JPEG data ends early");
        if (cmyk) cmyk_to(cmyk, width, channels, row);
    }
    return true;
}

// Every block of every component costs at least one bit in any scan that codes it.
std::uint64_t least_bytes(const jpeg_decompress_struct& cinfo) {
    std::uint64_t blocks = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        blocks += std::uint64_t{cinfo.comp_info[i].width_in_blocks} * cinfo.comp_info[i].height_in_blocks;
    }
    return blocks / 8;
}

}  // namespace

Decoded decode_jpeg(std::span<const std::uint8_t> bytes, Layout layout) {
    Decoder d;
    d.cinfo.err = jpeg_std_error(&d.errors.manager);
    d.errors.manager.error_exit = on_error_exit;
    d.errors.manager.emit_message = on_emit;
    d.errors.manager.output_message = on_output;
    if (!read_header(d, bytes)) return fail(d.errors.message);

    jpeg_decompress_struct& cinfo = d.cinfo;
    if (too_many_pixels(cinfo.image_width, cinfo.image_height)) return fail("image too large");
    if (cinfo.arith_code) return fail("arithmetic-coded JPEG is not supported");
    if (least_bytes(cinfo) > bytes.size()) return fail("JPEG data ends early");

    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    const int channels = channels_for(layout, cinfo.jpeg_color_space == JCS_GRAYSCALE);
    cinfo.out_color_space = cmyk ? JCS_CMYK : channels == 1 ? JCS_GRAYSCALE : channels == 3 ? JCS_RGB : JCS_EXT_RGBA;
    if (!start(d)) return fail(d.errors.message);

    std::vector<std::uint8_t> cmyk_row(cmyk ? std::size_t{cinfo.output_width} * 4 : 0);
    RowBuffer rows(cinfo.output_width, cinfo.output_height, channels);
    if (!read_rows(d, rows, cmyk ? cmyk_row.data() : nullptr, channels)) return fail(d.errors.message);
    return rows.take();
}

}  // namespace varnel::media::image::detail

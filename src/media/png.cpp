#include "media/png.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace varnel::media::png {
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
    std::size_t row_bytes = static_cast<std::size_t>(format.width) * png::channels(format.color);
    std::vector<std::uint8_t> previous(row_bytes);
    bool ok = write_rows(png, info, format, rows, previous.data(), row_bytes);
    png_destroy_write_struct(&png, &info);
    if (!ok) return std::unexpected(sink.error);
    return out;
}

std::expected<std::vector<std::uint8_t>, std::string> encode(const Format& format, const std::uint8_t* pixels) {
    std::size_t row_bytes = static_cast<std::size_t>(format.width) * png::channels(format.color);
    return png::encode(format, [&](std::uint32_t y) { return pixels + y * row_bytes; });
}


namespace {

// The PNG file's parts around the pixel data, written by hand for encode_runs.
void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_chunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t size) {
    put_be32(out, static_cast<std::uint32_t>(size));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    put_be32(out, static_cast<std::uint32_t>(crc));
}

int paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Row filtering as the format defines it: `out` gets the filter byte and the filtered
// bytes of `row` over `prior` (zeros above the first row), `bpp` bytes per pixel.
void filter_row(int type, const std::uint8_t* row, const std::uint8_t* prior, std::size_t n, std::size_t bpp,
                std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(type);
    std::uint8_t* f = out + 1;
    const std::size_t lead = std::min(bpp, n);  // the first pixel has nothing to its left
    switch (type) {
        case 0: std::memcpy(f, row, n); break;
        case 1:
            std::memcpy(f, row, lead);
            for (std::size_t i = lead; i < n; ++i) f[i] = static_cast<std::uint8_t>(row[i] - row[i - bpp]);
            break;
        case 2:
            for (std::size_t i = 0; i < n; ++i) f[i] = static_cast<std::uint8_t>(row[i] - prior[i]);
            break;
        case 3:
            for (std::size_t i = 0; i < lead; ++i) f[i] = static_cast<std::uint8_t>(row[i] - prior[i] / 2);
            for (std::size_t i = lead; i < n; ++i) {
                f[i] = static_cast<std::uint8_t>(row[i] - (row[i - bpp] + prior[i]) / 2);
            }
            break;
        default:
            for (std::size_t i = 0; i < lead; ++i) f[i] = static_cast<std::uint8_t>(row[i] - prior[i]);
            for (std::size_t i = lead; i < n; ++i) {
                f[i] = static_cast<std::uint8_t>(row[i] - paeth(row[i - bpp], prior[i], prior[i - bpp]));
            }
            break;
    }
}

// The adaptive choice: the filter whose bytes, read as signed, have the least sum
// of magnitudes; the lower type wins a tie. Leaves its bytes in `best`.
void filter_adaptive(const std::uint8_t* row, const std::uint8_t* prior, std::size_t n, std::size_t bpp,
                     std::vector<std::uint8_t>& best, std::vector<std::uint8_t>& trial) {
    std::uint64_t best_sum = UINT64_MAX;
    for (int type = 0; type < 5; ++type) {
        filter_row(type, row, prior, n, bpp, trial.data());
        std::uint64_t sum = 0;
        for (std::size_t i = 1; i <= n; ++i) sum += static_cast<std::uint8_t>(std::abs(static_cast<std::int8_t>(trial[i])));
        if (sum < best_sum) {
            best_sum = sum;
            best.swap(trial);
        }
        if (best_sum == 0) break;  // nothing can do better
    }
}

// A raw deflate stream whose output is appended to a byte vector.
class Deflater {
public:
    explicit Deflater(int level) {
        ok_ = deflateInit2(&z_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater() {
        if (ok_) deflateEnd(&z_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    bool ok() const { return ok_; }

    // Feeds `size` bytes (or none) with the given zlib flush mode.
    bool put(const std::uint8_t* data, std::size_t size, int flush, std::vector<std::uint8_t>& out) {
        z_.next_in = const_cast<Bytef*>(data);
        z_.avail_in = static_cast<uInt>(size);
        for (;;) {
            z_.next_out = buffer_.data();
            z_.avail_out = static_cast<uInt>(buffer_.size());
            int rc = deflate(&z_, flush);
            if (rc == Z_STREAM_ERROR) return false;
            out.insert(out.end(), buffer_.data(), buffer_.data() + (buffer_.size() - z_.avail_out));
            if (flush == Z_FINISH ? rc == Z_STREAM_END : z_.avail_out != 0 && z_.avail_in == 0) return true;
        }
    }

private:
    z_stream z_{};
    bool ok_ = false;
    std::array<std::uint8_t, 1 << 16> buffer_{};
};

// IDAT chunks written straight into the file's bytes: the compressed data is
// appended to `out` between open() and settle(), which closes a chunk once it has
// grown past 1 MiB, or at the end.
class IdatWriter {
public:
    explicit IdatWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    std::vector<std::uint8_t>& open() {
        if (start_ == 0) {
            put_be32(out_, 0);
            start_ = out_.size();
            out_.insert(out_.end(), {'I', 'D', 'A', 'T'});
        }
        return out_;
    }

    void settle(bool last) {
        if (start_ == 0 || (!last && out_.size() - start_ - 4 < kChunkBytes)) return;
        const auto length = static_cast<std::uint32_t>(out_.size() - start_ - 4);
        for (int i = 0; i < 4; ++i) out_[start_ - 4 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
        uLong crc = crc32(0L, out_.data() + start_, static_cast<uInt>(out_.size() - start_));
        put_be32(out_, static_cast<std::uint32_t>(crc));
        start_ = 0;
    }

private:
    static constexpr std::size_t kChunkBytes = 1 << 20;
    std::vector<std::uint8_t>& out_;
    std::size_t start_ = 0;  // where the open chunk's type begins; 0 when none is open
};

// The deflated form of `repeats` rows that each filter to `filter_byte` and zeros:
// complete non-final blocks that refer to nothing before them, ending on a byte.
struct RepeatBlock {
    std::uint32_t repeats = 0;
    std::uint8_t filter_byte = 0;
    std::vector<std::uint8_t> deflated;
    uLong adler = 1;  // of the repeats' filtered bytes
};

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_runs(const Format& format, const RunSource& runs) {
    if (auto error = size_error(format.width, format.height)) return std::unexpected(*error);
    const std::size_t bpp = png::channels(format.color);
    const std::size_t n = static_cast<std::size_t>(format.width) * bpp;
    const int level = format.level == Level::Best ? 9 : 1;

    Deflater stream(level);
    if (!stream.ok()) return std::unexpected(std::string("cannot create the PNG writer"));
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put_be32(header, format.width);
    put_be32(header, format.height);
    const std::uint8_t colour = static_cast<std::uint8_t>(color_type(format.color));
    header.insert(header.end(), {8, colour, 0, 0, 0});
    put_chunk(out, "IHDR", header.data(), header.size());
    IdatWriter idat(out);
    // zlib header: deflate with a 32 KiB window, FLEVEL 0 (fastest) or 3 (maximum).
    idat.open();
    out.insert(out.end(), {0x78, static_cast<std::uint8_t>(level == 9 ? 0xDA : 0x01)});
    uLong adler = adler32(0L, Z_NULL, 0);

    std::vector<std::uint8_t> prior(n, 0), best(n + 1), trial(n + 1), repeat_row(n + 1, 0);
    std::vector<RepeatBlock> blocks;
    auto block_for = [&](std::uint32_t repeats, std::uint8_t filter_byte) -> const RepeatBlock* {
        for (const auto& b : blocks) {
            if (b.repeats == repeats && b.filter_byte == filter_byte) return &b;
        }
        RepeatBlock b{repeats, filter_byte, {}, adler32(0L, Z_NULL, 0)};
        repeat_row[0] = filter_byte;
        const uLong row_adler = adler32(adler32(0L, Z_NULL, 0), repeat_row.data(), static_cast<uInt>(n + 1));
        Deflater own(level);
        if (!own.ok()) return nullptr;
        for (std::uint32_t k = 0; k < repeats; ++k) {
            if (!own.put(repeat_row.data(), n + 1, Z_NO_FLUSH, b.deflated)) return nullptr;
            b.adler = adler32_combine(b.adler, row_adler, static_cast<z_off_t>(n + 1));
        }
        if (!own.put(nullptr, 0, Z_SYNC_FLUSH, b.deflated)) return nullptr;
        blocks.push_back(std::move(b));
        return &blocks.back();
    };

    std::uint64_t rows_done = 0;
    while (rows_done < format.height) {
        RowRun run = runs();
        if (!run.row || run.count == 0 || run.count > format.height - rows_done) {
            return std::unexpected(std::string("row runs do not match the picture's height"));
        }
        filter_adaptive(run.row, prior.data(), n, bpp, best, trial);
        adler = adler32(adler, best.data(), static_cast<uInt>(n + 1));
        if (!stream.put(best.data(), n + 1, Z_NO_FLUSH, idat.open())) {
            return std::unexpected(std::string("deflate failed"));
        }
        if (run.count > 1) {
            // A row under an equal one: Up gives all zeros, the least sum there is, and
            // only None (for a row of zeros, which it leaves zeros) could tie with it first.
            const bool zeros = std::all_of(run.row, run.row + n, [](std::uint8_t b) { return b == 0; });
            const RepeatBlock* block = block_for(run.count - 1, zeros ? 0 : 2);
            // A full flush ends on a byte and forgets the history, so the copied blocks
            // may stand between two parts of the stream.
            if (!block || !stream.put(nullptr, 0, Z_FULL_FLUSH, idat.open())) {
                return std::unexpected(std::string("deflate failed"));
            }
            idat.open();
            out.insert(out.end(), block->deflated.begin(), block->deflated.end());
            adler = adler32_combine(adler, block->adler, static_cast<z_off_t>((n + 1) * (run.count - 1)));
        }
        idat.settle(false);
        std::memcpy(prior.data(), run.row, n);
        rows_done += run.count;
    }
    if (!stream.put(nullptr, 0, Z_FINISH, idat.open())) return std::unexpected(std::string("deflate failed"));
    put_be32(idat.open(), static_cast<std::uint32_t>(adler));
    idat.settle(true);
    put_chunk(out, "IEND", nullptr, 0);
    return out;
}

}  // namespace varnel::media::png

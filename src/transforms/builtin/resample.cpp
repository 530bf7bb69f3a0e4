#include "transforms/builtin/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace varnel::transforms::builtin {
namespace {

constexpr double kLobes = 3.0;

double sinc(double x) {
    if (x == 0.0) return 1.0;
    double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

double lanczos3(double x) {
    x = std::fabs(x);
    return x < kLobes ? sinc(x) * sinc(x / kLobes) : 0.0;
}

// For every output position along one axis: the first source index and the
// normalised weights of the source samples it reads.
struct Taps {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> count;
    std::vector<std::uint32_t> offset;  // into weights
    std::vector<float> weights;
};

Taps make_taps(std::uint32_t source, std::uint32_t target) {
    Taps taps;
    double scale = static_cast<double>(source) / target;
    double stretch = std::max(1.0, scale);  // widen the kernel when shrinking
    double support = kLobes * stretch;
    taps.first.resize(target);
    taps.count.resize(target);
    taps.offset.resize(target);
    std::vector<double> row;
    for (std::uint32_t i = 0; i < target; ++i) {
        double centre = (i + 0.5) * scale;  // in source coordinates, pixel k spans [k, k + 1)
        auto lo = static_cast<std::int64_t>(std::floor(centre - support));
        auto hi = static_cast<std::int64_t>(std::ceil(centre + support));
        lo = std::max<std::int64_t>(lo, 0);
        hi = std::min<std::int64_t>(hi, static_cast<std::int64_t>(source) - 1);
        row.clear();
        double sum = 0.0;
        for (std::int64_t k = lo; k <= hi; ++k) {
            double w = lanczos3((k + 0.5 - centre) / stretch);
            row.push_back(w);
            sum += w;
        }
        // Samples cut off at the borders are dropped and the rest renormalised.
        if (sum == 0.0) {
            row.assign(row.size(), 0.0);
            std::size_t nearest = std::min<std::size_t>(static_cast<std::size_t>(centre - lo), row.size() - 1);
            row[nearest] = 1.0;
            sum = 1.0;
        }
        taps.first[i] = static_cast<std::uint32_t>(lo);
        taps.count[i] = static_cast<std::uint32_t>(row.size());
        taps.offset[i] = static_cast<std::uint32_t>(taps.weights.size());
        for (double w : row) taps.weights.push_back(static_cast<float>(w / sum));
    }
    return taps;
}

const float* weights_of(const Taps& taps, std::uint32_t i) { return taps.weights.data() + taps.offset[i]; }

std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// The channel count is a template argument so that the per-channel loop unrolls:
// this loop runs once per tap of every source pixel.
template <std::size_t Ch>
void filter_row(const std::uint8_t* src, const Taps& across, float* dst) {
    const std::uint32_t* first = across.first.data();
    const std::uint32_t* count = across.count.data();
    const std::uint32_t* offset = across.offset.data();
    const float* weights = across.weights.data();
    const std::size_t n = across.first.size();
    for (std::size_t x = 0; x < n; ++x, dst += Ch) {
        const float* w = weights + offset[x];
        const std::uint8_t* s = src + std::size_t{first[x]} * Ch;
        float acc[Ch] = {};
        for (const float* end = w + count[x]; w != end; ++w, s += Ch) {
            std::uint8_t px[Ch];
            std::memcpy(px, s, Ch);  // one load per pixel, not one per channel
            const float weight = *w;
#pragma GCC unroll 4
            for (std::size_t c = 0; c < Ch; ++c) acc[c] += weight * px[c];
        }
        for (std::size_t c = 0; c < Ch; ++c) dst[c] = acc[c];
    }
}

using RowFilter = void (*)(const std::uint8_t*, const Taps&, float*);

RowFilter row_filter(std::size_t channels) {
    switch (channels) {
        case 1: return filter_row<1>;
        case 2: return filter_row<2>;
        case 3: return filter_row<3>;
        default: return filter_row<4>;
    }
}

}  // namespace

std::vector<std::uint8_t> resize_lanczos3(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                                          int channels, std::uint32_t new_width, std::uint32_t new_height) {
    const std::size_t ch = static_cast<std::size_t>(channels);
    const std::size_t src_row = std::size_t{width} * ch;
    const std::size_t mid_row = std::size_t{new_width} * ch;
    Taps across = make_taps(width, new_width);
    Taps down = make_taps(height, new_height);
    const RowFilter filter_row = row_filter(ch);

    // Horizontally filtered source rows, in a ring just deep enough for one output
    // row's taps: each output row reads a window of source rows that only moves
    // down, so no row is filtered twice and no whole intermediate picture is held.
    std::size_t depth = *std::max_element(down.count.begin(), down.count.end());
    std::vector<float> ring(depth * mid_row);
    std::vector<std::int64_t> held(depth, -1);
    auto filtered = [&](std::uint32_t k) {
        std::size_t slot = k % depth;
        float* row = ring.data() + slot * mid_row;
        if (held[slot] != k) {
            filter_row(pixels + std::size_t{k} * src_row, across, row);
            held[slot] = k;
        }
        return row;
    };

    std::vector<std::uint8_t> out(std::size_t{new_height} * mid_row);
    std::vector<float> acc(mid_row);
    for (std::uint32_t y = 0; y < new_height; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        const float* w = weights_of(down, y);
        for (std::uint32_t t = 0; t < down.count[y]; ++t) {
            const float* src = filtered(down.first[y] + t);
            float wt = w[t];
            for (std::size_t i = 0; i < mid_row; ++i) acc[i] += wt * src[i];
        }
        std::uint8_t* dst = out.data() + std::size_t{y} * mid_row;
        for (std::size_t i = 0; i < mid_row; ++i) dst[i] = to_byte(acc[i]);
    }
    return out;
}

}  // namespace varnel::transforms::builtin

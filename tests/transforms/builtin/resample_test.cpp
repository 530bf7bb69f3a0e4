/*
 * Checks the Lanczos resizer on inputs whose right answer is known beforehand: a flat colour must
 * come out unchanged, and a linear ramp must stay linear.
 */
#include "transforms/builtin/resample.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace builtin = varnel::transforms::builtin;

TEST(Lanczos3, KeepsFlatColourAndLinearRamps) {
    const std::uint32_t w = 256, h = 8;
    std::vector<std::uint8_t> flat(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < flat.size(); i += 4) {
        flat[i] = 200, flat[i + 1] = 10, flat[i + 2] = 99, flat[i + 3] = 255;
    }
    auto out = builtin::resize_lanczos3(flat.data(), w, h, 4, 64, 3);
    ASSERT_EQ(out.size(), 64u * 3 * 4);
    for (std::size_t i = 0; i < out.size(); i += 4) {
        ASSERT_EQ((std::vector<int>{out[i], out[i + 1], out[i + 2], out[i + 3]}), (std::vector<int>{200, 10, 99, 255}));
    }

    // A ramp p(x) = x shrunk four times: output pixel i covers source 4i … 4i + 3, centre 4i + 1.5.
    std::vector<std::uint8_t> ramp(w);
    for (std::uint32_t x = 0; x < w; ++x) ramp[x] = static_cast<std::uint8_t>(x);
    auto shrunk = builtin::resize_lanczos3(ramp.data(), w, 1, 1, 64, 1);
    // Near the ends the filter lacks samples on one side, so two outputs at each end are skipped.
    // At i = 10 the value must lie within 1 of 41.5.
    for (std::uint32_t i = 2; i < 62; ++i) EXPECT_NEAR(shrunk[i], 4.0 * i + 1.5, 1.0) << i;
}

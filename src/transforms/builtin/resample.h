#pragma once
// Lanczos3 resampling of 8-bit interleaved pictures: the windowed sinc
// sinc(x) · sinc(x / 3) for |x| < 3, widened by the scale factor when shrinking,
// applied separably, each channel on its own (no premultiplied alpha).
#include <cstdint>
#include <vector>

namespace varnel::transforms::builtin {

// `pixels` holds height rows of width × channels bytes; the result holds
// new_height rows of new_width × channels bytes. All sizes must be at least 1 and
// channels 1 to 4.
std::vector<std::uint8_t> resize_lanczos3(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                                          int channels, std::uint32_t new_width, std::uint32_t new_height);

}  // namespace varnel::transforms::builtin

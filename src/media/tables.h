#pragma once
// The media module's own declarations: what its entry hands out beyond the
// functions that the core's headers already declare.
#include "support/image_module.h"
#include "transforms/builtin/media_module.h"

namespace varnel::transforms::builtin::media {

Result<QrSymbol> qr_symbol(std::span<const std::uint8_t> data);
QrReading read_qr(const std::uint8_t* luma, std::uint32_t width, std::uint32_t height);

}  // namespace varnel::transforms::builtin::media

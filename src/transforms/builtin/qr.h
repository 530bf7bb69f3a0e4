#pragma once
// QR codes: text to a grayscale PNG symbol, and an image back to the text of the
// first symbol found in it.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "transforms/builtin/factories.h"

namespace varnel::transforms::builtin {

// The bytes as a level-M symbol in the smallest version that holds them, drawn
// with a 4-module quiet zone at 80 px per module, as an 8-bit grayscale PNG.
Result<std::vector<std::uint8_t>> render_qr_png(std::span<const std::uint8_t> data);

std::unique_ptr<TransformHandler> make_text_to_qr(TransformInfo info);
std::unique_ptr<TransformHandler> make_qr_to_text(TransformInfo info);

}  // namespace varnel::transforms::builtin

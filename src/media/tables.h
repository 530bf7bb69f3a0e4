#pragma once
// The media module's own declarations: the functions its entry hands out through
// the tables of media_api/image_module.h and transforms/builtin/media_module.h.
// They live in varnel::media, apart from the core's forwarding calls of the same
// job, so that each name has one definition.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "media/image_codecs.h"
#include "media/log.h"
#include "media/png.h"
#include "media_api/image_module.h"
#include "transforms/builtin/media_module.h"

namespace varnel::media {

using transforms::builtin::ChartColour;
using transforms::builtin::ChartSeries;
using transforms::builtin::media::QrReading;
using transforms::builtin::media::QrSymbol;

Result<std::vector<std::uint8_t>> render_chart_png(const std::vector<std::string>& labels,
                                                   const std::vector<ChartSeries>& series, bool line_mode);
std::string format_chart_x_label(const std::vector<std::string>& labels, std::size_t position);
std::string format_chart_y_label(double value);
double chart_y_top(const std::vector<ChartSeries>& series);
std::vector<double> chart_ticks(double y_top, std::size_t max_ticks);

Result<QrSymbol> qr_symbol(std::span<const std::uint8_t> data);
QrReading read_qr(const std::uint8_t* luma, std::uint32_t width, std::uint32_t height);

}  // namespace varnel::media

#pragma once
// The media module's table for the transforms that draw or read pictures
// (varnel-media.so, src/media): the chart on cairo and pango, and QR symbols on
// qrcodegen and ZXing. transforms/builtin/media_calls.cpp and qr.cpp call it; not
// for use elsewhere.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "transforms/builtin/chart_render.h"

namespace varnel::transforms::builtin::media {

inline constexpr std::string_view kModule = "varnel-media.so";
inline constexpr std::string_view kDrawingTable = "drawing/1";

// A QR symbol's modules, `size` rows of `size`, row-major; 1 is dark.
struct QrSymbol {
    int size = 0;
    std::vector<std::uint8_t> modules;
};

// What the reader found in a picture: no symbol, a symbol it could not decode
// (`failure` names why), or a symbol's raw payload.
struct QrReading {
    enum class Outcome { NotFound, Failed, Found };
    Outcome outcome = Outcome::NotFound;
    std::string failure;
    std::string payload;
};

struct DrawingTable {
    Result<std::vector<std::uint8_t>> (*render_chart_png)(const std::vector<std::string>& labels,
                                                          const std::vector<ChartSeries>& series, bool line_mode);
    std::string (*format_chart_x_label)(const std::vector<std::string>& labels, std::size_t position);
    std::string (*format_chart_y_label)(double value);
    double (*chart_y_top)(const std::vector<ChartSeries>& series);
    std::vector<double> (*chart_ticks)(double y_top, std::size_t max_ticks);
    // The level-M symbol in the smallest version that holds the bytes.
    Result<QrSymbol> (*qr_symbol)(std::span<const std::uint8_t> data);
    // The first QR symbol in a grey picture of width × height bytes.
    QrReading (*read_qr)(const std::uint8_t* luma, std::uint32_t width, std::uint32_t height);
};

// The table, the module opened on the first call; the error says why it cannot be.
Result<const DrawingTable*> drawing();

}  // namespace varnel::transforms::builtin::media

#pragma once
// The chart picture: an 800 × 600 RGB PNG with the caption "Data Chart", a grid
// with labelled axes, the series as bars or as lines with points, and a legend
// when there is more than one series. Drawn with cairo and pango.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace varnel::transforms::builtin {

struct ChartSeries {
    std::string name;
    std::vector<double> values;  // value j belongs to category j; NaN marks a gap
};

struct ChartColour {
    std::uint8_t r, g, b;
};

// Series i is drawn in CHART_PALETTE[i % 6].
inline constexpr std::array<ChartColour, 6> CHART_PALETTE = {{
    {66, 133, 244},
    {234, 67, 53},
    {251, 188, 5},
    {52, 168, 83},
    {154, 75, 181},
    {255, 112, 67},
}};

inline constexpr int kChartWidth = 800;
inline constexpr int kChartHeight = 600;

// `labels` and `series` must not be empty. Non-finite values are not drawn.
Result<std::vector<std::uint8_t>> render_chart_png(const std::vector<std::string>& labels,
                                                   const std::vector<ChartSeries>& series, bool line_mode);

// The text of the x tick at `position`: its label, or empty past the last one.
std::string format_chart_x_label(const std::vector<std::string>& labels, std::size_t position);

// The nearest whole number, ties to even, in plain digits.
std::string format_chart_y_label(double value);

// The top of the y range: 1.1 times the largest finite value when that exceeds 1, else 1.
double chart_y_top(const std::vector<ChartSeries>& series);

// The tick values 0, s, 2s, ... within 0 … y_top for the smallest step s of 1, 2 or 5
// times a power of ten that gives at most `max_ticks` ticks. y_top must be finite and positive.
std::vector<double> chart_ticks(double y_top, std::size_t max_ticks);

}  // namespace varnel::transforms::builtin

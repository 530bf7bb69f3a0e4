// The core's side of the chart picture: the drawing lives in the media module
// (src/media/chart_render.cpp), opened on the first call; each call here forwards to it.
#include <stdexcept>

#include "base/loadable_module.h"
#include "transforms/builtin/chart_render.h"
#include "transforms/builtin/media_module.h"

namespace varnel::transforms::builtin {

Result<const media::DrawingTable*> media::drawing() {
    static const auto table = base::modules::table<DrawingTable>(kModule, kDrawingTable);
    if (!table) return std::unexpected(AppError::transform(table.error()));
    return *table;
}

namespace {

// The scale helpers return plain values; nothing in the core calls them but the
// drawing itself, so a missing module surfaces here as an exception.
const media::DrawingTable& required_drawing() {
    auto table = media::drawing();
    if (!table) throw std::runtime_error(table.error().display());
    return **table;
}

}  // namespace

Result<std::vector<std::uint8_t>> render_chart_png(const std::vector<std::string>& labels,
                                                   const std::vector<ChartSeries>& series, bool line_mode) {
    auto table = media::drawing();
    if (!table) return std::unexpected(table.error());
    return (*table)->render_chart_png(labels, series, line_mode);
}

std::string format_chart_x_label(const std::vector<std::string>& labels, std::size_t position) {
    return required_drawing().format_chart_x_label(labels, position);
}

std::string format_chart_y_label(double value) { return required_drawing().format_chart_y_label(value); }

double chart_y_top(const std::vector<ChartSeries>& series) { return required_drawing().chart_y_top(series); }

std::vector<double> chart_ticks(double y_top, std::size_t max_ticks) {
    return required_drawing().chart_ticks(y_top, max_ticks);
}

}  // namespace varnel::transforms::builtin

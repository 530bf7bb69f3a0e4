#pragma once
// Table to chart: a comma- or tab-separated table becomes a bar or line chart PNG.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "transforms/builtin/chart_render.h"
#include "transforms/builtin/factories.h"

namespace varnel::transforms::builtin {

// Label texts whose lower-case form marks a table as a time series (line mode).
inline constexpr std::string_view TIME_SERIES_MARKERS[] = {
    "jan", "feb", "mar", "apr", "may", "jun",  "jul",  "aug",  "sep",  "oct",  "nov",
    "dec", "q1",  "q2",  "q3",  "q4",  "2020", "2021", "2022", "2023", "2024", "2025",
};

struct ChartTable {
    std::vector<std::string> labels;
    std::vector<ChartSeries> series;
    bool line_mode = false;
};

// The table read from text: the header names the series, each further non-blank
// row is one category. A cell that is not a number gives 0; a missing cell a gap.
Result<ChartTable> parse_chart_table(std::string_view text);

std::unique_ptr<TransformHandler> make_tabular_to_chart(TransformInfo info);

}  // namespace varnel::transforms::builtin

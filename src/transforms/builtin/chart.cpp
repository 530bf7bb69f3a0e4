/*
 * Turns delimited text into a chart image in two stages: parse_chart_table builds labels and
 * series, then the renderer draws them as a PNG. The first column supplies the labels and each
 * further column one series, with the values of all series lined up by row. The size of the table
 * is estimated from the text before storage is reserved, and the labels decide between lines and
 * bars once all rows are read.
 */
#include "transforms/builtin/chart.h"

#include <cmath>
#include <limits>
#include <optional>

#include "base/lines.h"
#include "base/size_caps.h"
#include "base/unicode.h"
#include "formats/number_syntax.h"

namespace varnel::transforms::builtin {
namespace {

namespace lines = base::lines;

// White space goes first so that the quotes are at the ends, then all quotes on either side are
// dropped. Spaces inside the quotes stay. The result is a view into the caller's text.
std::string_view clean_cell(std::string_view cell) {
    cell = lines::trim(cell);
    while (!cell.empty() && cell.front() == '"') cell.remove_prefix(1);
    while (!cell.empty() && cell.back() == '"') cell.remove_suffix(1);
    return cell;
}

// Commas are dropped as digit grouping, so "1,234" in a tab-separated table is 1234. Text such as
// "n/a" gives 0.
double cell_value(std::string_view cell) {
    std::string digits;
    for (char c : clean_cell(cell)) {
        if (c != ',') digits.push_back(c);
    }
    return formats::parse_decimal_float(digits).value_or(0.0);
}

// One label is enough, and the marker may stand anywhere in it: "March" matches through "mar",
// "FY2024" through "2024".
bool is_time_series(const std::vector<std::string>& labels) {
    for (const auto& label : labels) {
        std::string lower = base::unicode::to_lower(label);
        for (std::string_view marker : TIME_SERIES_MARKERS) {
            if (lower.find(marker) != std::string::npos) return true;
        }
    }
    return false;
}

class TabularToChart final : public DescribedTransform {
public:
    using DescribedTransform::DescribedTransform;

    // A cheap test that only looks for two lines and a delimiter somewhere. Blank lines count here
    // but not in parse_chart_table, so execute can still reject the text.
    bool can_handle(const ClipboardContent& content) const override {
        if (!content.text) return false;
        const std::string& text = *content.text;
        lines::LineCursor cursor(text);
        return cursor.next() && cursor.next() && text.find_first_of(",\t") != std::string::npos;
    }

    Result<TransformResult> execute(const ClipboardContent& content) const override {
        auto text = require_text(content);
        if (!text) return std::unexpected(text.error());
        auto table = parse_chart_table(*text);
        if (!table) return std::unexpected(table.error());
        auto png = render_chart_png(table->labels, table->series, table->line_mode);
        if (!png) return TransformResult::failed("Chart generation failed: " + png.error().display());
        return TransformResult::ok(ClipboardContent::with_image(std::move(*png)));
    }

};

}  // namespace

// The lines of the text that are not empty or only white space, one at a time.
class TableRows {
public:
    explicit TableRows(std::string_view text) : cursor_(text) {}
    std::optional<std::string_view> next() {
        while (auto line = cursor_.next()) {
            if (!lines::trim(*line).empty()) return line;
        }
        return std::nullopt;
    }

private:
    lines::LineCursor cursor_;
};

Result<ChartTable> parse_chart_table(std::string_view text) {
    TableRows rows(text);
    auto header_row = rows.next();
    auto row = rows.next();
    // Testing the second row covers the header too, since there is no second row without a first.
    if (!row) return std::unexpected(AppError::transform("Need at least a header row and one data row"));
    // A tab in the header decides for the whole table; commas then remain part of the cells.
    std::string_view delimiter = header_row->find('\t') != std::string_view::npos ? "\t" : ",";
    std::vector<std::string_view> header = lines::split(*header_row, delimiter);
    if (header.size() < 2) {
        return std::unexpected(AppError::transform("Need at least two columns (labels and values)"));
    }

    // The table grows as rows times columns: its size is known from the text
    // before anything is stored, and it stops at the output cap.
    std::size_t data_rows = 1;
    // Counts on a copy, so rows keeps its place for the filling loop. The count starts at 1 for
    // the data row already read.
    for (TableRows counter = rows; counter.next();) ++data_rows;
    // Computed in double so that a huge row or column count cannot wrap around and slip under the
    // limit. With 2 series and 100 rows the values alone take 1600 bytes.
    const double series_count = static_cast<double>(header.size() - 1);
    const double table_bytes = series_count * (sizeof(ChartSeries) + 32) +
                               static_cast<double>(data_rows) * (series_count * sizeof(double) + sizeof(std::string));
    if (table_bytes > static_cast<double>(base::output_limit())) {
        return std::unexpected(AppError::transform(base::exceeds_text("Chart data", base::output_limit())));
    }

    ChartTable table;
    table.labels.reserve(data_rows);
    // Starts at 1 because the heading above the labels names no series.
    for (std::size_t k = 1; k < header.size(); ++k) {
        table.series.push_back({std::string(clean_cell(header[k])), {}});
        table.series.back().values.reserve(data_rows);
    }
    for (; row; row = rows.next()) {
        std::vector<std::string_view> cells = lines::split(*row, delimiter);
        table.labels.emplace_back(clean_cell(cells[0]));
        // Bounded by the header: under "m,a,b" the row "Jan,5,6,7" loses its 7, and "Jan,5" leaves
        // a gap in b.
        for (std::size_t k = 0; k < table.series.size(); ++k) {
            // A missing cell is a gap at this label, so the series' later values stay under their own labels.
            double value = k + 1 < cells.size() ? cell_value(cells[k + 1]) : std::numeric_limits<double>::quiet_NaN();
            table.series[k].values.push_back(value);
        }
    }
    table.line_mode = is_time_series(table.labels);
    return table;
}

std::unique_ptr<TransformHandler> make_tabular_to_chart(TransformInfo info) {
    return std::make_unique<TabularToChart>(std::move(info));
}

}  // namespace varnel::transforms::builtin

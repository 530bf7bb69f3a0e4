
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <optional>

#include "media/tables.h"

namespace varnel::media {
namespace {

using transforms::builtin::CHART_PALETTE;
using transforms::builtin::kChartHeight;
using transforms::builtin::kChartWidth;

constexpr double kMargin = 20;
constexpr double kLabelBand = 60;
constexpr double kPlotLeft = kMargin + kLabelBand;                   // 80
constexpr double kPlotRight = kChartWidth - kMargin;                 // 780
constexpr double kPlotBottom = kChartHeight - kMargin - kLabelBand;  // 520
constexpr double kTickLength = 5;
constexpr double kCaptionSize = 30;
constexpr double kLabelSize = 12;
constexpr double kLegendPad = 10;
constexpr double kLegendInset = 5;
constexpr double kLegendGlyphColumn = 30;
constexpr double kLegendRowStep = 15;  // 1.25 × the label size
constexpr double kLabelGap = 4;        // the least room between two x labels
constexpr std::size_t kMaxTicks = 11;
constexpr std::size_t kMaxFineTicks = 110;
constexpr const char* kFontFamily = "sans-serif";
constexpr const char* kCaption = "Data Chart";

struct CairoDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct GObjectDeleter {
    void operator()(gpointer p) const { g_object_unref(p); }
};
struct FontDescriptionDeleter {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};

using Surface = std::unique_ptr<cairo_surface_t, CairoDeleter>;
using Context = std::unique_ptr<cairo_t, CairoDeleter>;

std::optional<std::string> failure_of(cairo_t* cr) {
    cairo_status_t status = cairo_status(cr);
    if (status == CAIRO_STATUS_SUCCESS) return std::nullopt;
    return std::string(cairo_status_to_string(status));
}

std::unexpected<AppError> fail(std::string_view prefix, std::string_view cause) {
    return std::unexpected(AppError::transform(std::string(prefix) + std::string(cause)));
}

// One pango layout reused for every text of one size.
class Pen {
public:
    Pen(cairo_t* cr, PangoContext* context, double pixel_size) : layout_(pango_layout_new(context)) {
        pango_cairo_update_context(cr, context);
        std::unique_ptr<PangoFontDescription, FontDescriptionDeleter> font(pango_font_description_new());
        pango_font_description_set_family(font.get(), kFontFamily);
        pango_font_description_set_absolute_size(font.get(), pixel_size * PANGO_SCALE);
        pango_layout_set_font_description(layout_.get(), font.get());
        loaded_ = has_font(font.get());
    }

    // Whether fontconfig gave the family any font at all.
    bool loaded() const { return loaded_; }

    // Sets the text and answers its logical size in pixels.
    std::pair<int, int> set(std::string_view text) {
        pango_layout_set_text(layout_.get(), text.data(), static_cast<int>(text.size()));
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout_.get(), &w, &h);
        return {w, h};
    }

    int unknown_glyphs() { return pango_layout_get_unknown_glyphs_count(layout_.get()); }

    // Draws the current text with its logical top-left corner at (x, y).
    void draw(cairo_t* cr, double x, double y) {
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout_.get());
    }

private:
    bool has_font(const PangoFontDescription* font) {
        PangoContext* context = pango_layout_get_context(layout_.get());
        PangoFont* loaded = pango_context_load_font(context, font);
        if (!loaded) return false;
        g_object_unref(loaded);
        return true;
    }

    std::unique_ptr<PangoLayout, GObjectDeleter> layout_;
    bool loaded_ = false;
};

void set_colour(cairo_t* cr, ChartColour c, double alpha) {
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

struct Plot {
    double top = 0;  // the bottom of the caption band
    std::size_t n = 1;
    double y_top = 1;

    double x(double position) const { return kPlotLeft + position / static_cast<double>(n) * (kPlotRight - kPlotLeft); }
    double y(double value) const { return kPlotBottom - value / y_top * (kPlotBottom - top); }
    // The pixel column or row of a 1-px line at a coordinate, kept inside the area.
    double column(double px) const { return std::clamp(std::floor(px), kPlotLeft, kPlotRight - 1) + 0.5; }
    double row(double py) const { return std::clamp(std::floor(py), top, kPlotBottom - 1) + 0.5; }
};

// The pixel columns of the x ticks, each once: with more ticks than columns many
// share one, and a line stroked twice covers the same pixels as one.
std::vector<double> tick_columns(const Plot& plot) {
    std::vector<double> columns;
    for (std::size_t j = 0; j <= plot.n; ++j) {
        double cx = plot.column(plot.x(static_cast<double>(j)));
        if (columns.empty() || columns.back() != cx) columns.push_back(cx);
    }
    return columns;
}

void grid_lines(cairo_t* cr, const Plot& plot, const std::vector<double>& columns, const std::vector<double>& y_values,
                double alpha) {
    cairo_set_source_rgba(cr, 0, 0, 0, alpha);
    cairo_set_line_width(cr, 1);
    for (double cx : columns) {
        cairo_move_to(cr, cx, plot.top);
        cairo_line_to(cr, cx, kPlotBottom);
    }
    for (double v : y_values) {
        double ry = plot.row(plot.y(v));
        cairo_move_to(cr, kPlotLeft, ry);
        cairo_line_to(cr, kPlotRight, ry);
    }
    cairo_stroke(cr);
}

// The x labels shown: every stride-th, for the smallest stride of 1, 2 or 5 times a
// power of ten at which no two shown labels overlap or come closer than kLabelGap.
// Empty labels show nothing and take no room. When every label fits, all are shown.
std::size_t label_stride(const Plot& plot, const std::vector<std::string>& labels, Pen& pen) {
    std::vector<int> widths(labels.size(), -1);  // measured once each, when first needed
    auto width = [&](std::size_t j) {
        if (widths[j] < 0) widths[j] = pen.set(labels[j]).first;
        return widths[j];
    };
    auto fits = [&](std::size_t stride) {
        double right = -DBL_MAX;  // of the last shown label
        for (std::size_t j = 0; j < labels.size(); j += stride) {
            if (labels[j].empty()) continue;
            double centre = plot.column(plot.x(static_cast<double>(j)));
            double half = width(j) / 2.0;
            if (centre - half < right + kLabelGap) return false;
            right = centre + half;
        }
        return true;
    };
    for (std::size_t decade = 1;; decade *= 10) {
        for (std::size_t multiple : {1, 2, 5}) {
            std::size_t stride = decade * multiple;
            if (stride >= labels.size() || fits(stride)) return stride;
        }
    }
}

void draw_mesh(cairo_t* cr, const Plot& plot, const std::vector<std::string>& labels, Pen& pen) {
    // x ticks fall on the whole numbers at both densities; the y axis gets a finer light grid.
    const std::vector<double> columns = tick_columns(plot);
    grid_lines(cr, plot, columns, chart_ticks(plot.y_top, kMaxFineTicks), 0.1);
    std::vector<double> y_ticks = chart_ticks(plot.y_top, kMaxTicks);
    grid_lines(cr, plot, columns, y_ticks, 0.2);

    cairo_set_source_rgb(cr, 0, 0, 0);
    double axis_x = plot.column(kPlotLeft), axis_y = plot.row(kPlotBottom);
    cairo_move_to(cr, axis_x, plot.top);
    cairo_line_to(cr, axis_x, kPlotBottom);
    cairo_move_to(cr, kPlotLeft, axis_y);
    cairo_line_to(cr, kPlotRight, axis_y);
    for (double cx : columns) {
        cairo_move_to(cr, cx, kPlotBottom);
        cairo_line_to(cr, cx, kPlotBottom + kTickLength);
    }
    for (double v : y_ticks) {
        double ry = plot.row(plot.y(v));
        cairo_move_to(cr, kPlotLeft - kTickLength, ry);
        cairo_line_to(cr, kPlotLeft, ry);
    }
    cairo_stroke(cr);

    const std::size_t stride = label_stride(plot, labels, pen);
    for (std::size_t j = 0; j < labels.size(); j += stride) {
        if (labels[j].empty()) continue;
        auto [w, h] = pen.set(labels[j]);
        pen.draw(cr, plot.column(plot.x(static_cast<double>(j))) - w / 2.0, kPlotBottom + kTickLength + 3);
    }
    for (double v : y_ticks) {
        auto [w, h] = pen.set(format_chart_y_label(v));
        pen.draw(cr, kPlotLeft - kTickLength - 4 - w, plot.row(plot.y(v)) - h / 2.0);
    }
}

void draw_bars(cairo_t* cr, const Plot& plot, const ChartSeries& series, ChartColour colour) {
    set_colour(cr, colour, 0.8);
    // Whole-pixel edges, so that neighbouring bars meet without a seam; values
    // below zero fall outside the plotting area and are cut off there.
    double base = kPlotBottom;
    for (std::size_t j = 0; j < series.values.size() && j < plot.n; ++j) {
        double v = series.values[j];
        if (!std::isfinite(v)) continue;
        double left = std::round(plot.x(static_cast<double>(j)));
        double right = std::round(plot.x(static_cast<double>(j + 1)));
        double top = std::clamp(std::round(plot.y(v)), plot.top, base);
        if (right > left && base > top) cairo_rectangle(cr, left, top, right - left, base - top);
    }
    cairo_fill(cr);
}

struct Segment {
    double x0, y0, x1, y1;
};

// Cuts a segment to a rectangle (Liang-Barsky), so that far-away points of
// negative values never reach the drawing library's fixed-point range.
std::optional<Segment> clip_segment(Segment s, double left, double top, double right, double bottom) {
    double t0 = 0, t1 = 1;
    double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {s.x0 - left, right - s.x0, s.y0 - top, bottom - s.y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return std::nullopt;
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return std::nullopt;
    }
    return Segment{s.x0 + t0 * dx, s.y0 + t0 * dy, s.x0 + t1 * dx, s.y0 + t1 * dy};
}

// Lines and points may stand out of the plotting area by a point's radius.
constexpr double kPointRadius = 4;
constexpr double kPointSlack = kPointRadius + 1;

// With more categories than the plotting area has pixel columns, a line's segments
// and points inside one column are drawn by what they cover there: their y extent.
constexpr double kPlotColumns = kPlotRight - kPlotLeft;  // 700

bool reduce_to_columns(const Plot& plot) { return static_cast<double>(plot.n) > kPlotColumns; }

// What one pixel column holds of a line: the vertical spans of its segments there.
struct ColumnSpans {
    struct Span {
        double y_low, y_high, x_low, x_high;
    };
    std::vector<Span> spans;

    void add(double x0, double y0, double x1, double y1) {
        spans.push_back({std::min(y0, y1), std::max(y0, y1), std::min(x0, x1), std::max(x0, x1)});
    }

    // Joins the spans that overlap or lie at most `join` px apart in y and calls
    // `each(joined, count)` once per joined span; then empties the column.
    template <class Each>
    void joined(double join, Each each) {
        std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.y_low < b.y_low; });
        for (std::size_t i = 0; i < spans.size();) {
            Span j = spans[i];
            std::size_t k = i + 1;
            for (; k < spans.size() && spans[k].y_low - j.y_high <= join; ++k) {
                j.y_high = std::max(j.y_high, spans[k].y_high);
                j.x_low = std::min(j.x_low, spans[k].x_low);
                j.x_high = std::max(j.x_high, spans[k].x_high);
            }
            each(j, k - i);
            i = k;
        }
        spans.clear();
    }
};

// Visits the values in order with their x in pixels, telling when the pixel column changes.
template <class Visit, class Column>
void by_columns(const Plot& plot, const std::vector<double>& v, Visit visit, Column column_done) {
    double current = NAN;
    for (std::size_t j = 0; j < v.size() && j < plot.n; ++j) {
        double px = plot.x(static_cast<double>(j));
        double column = std::floor(px);
        if (column != current) {
            if (!std::isnan(current)) column_done();
            current = column;
        }
        visit(j, px);
    }
    if (!std::isnan(current)) column_done();
}

void add_segment(cairo_t* cr, const Plot& plot, Segment s) {
    auto clipped = clip_segment(s, kPlotLeft - kPointSlack, plot.top - kPointSlack, kPlotRight + kPointSlack,
                                kPlotBottom + kPointSlack);
    if (!clipped) return;
    cairo_move_to(cr, clipped->x0, clipped->y0);
    cairo_line_to(cr, clipped->x1, clipped->y1);
}

void draw_line(cairo_t* cr, const Plot& plot, const ChartSeries& series, ChartColour colour) {
    set_colour(cr, colour, 1.0);
    cairo_set_line_width(cr, 2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    const auto& v = series.values;
    if (!reduce_to_columns(plot)) {
        // A gap (a non-finite value) breaks the line.
        for (std::size_t j = 0; j + 1 < v.size() && j + 1 < plot.n; ++j) {
            if (!std::isfinite(v[j]) || !std::isfinite(v[j + 1])) continue;
            add_segment(cr, plot,
                        {plot.x(static_cast<double>(j)), plot.y(v[j]), plot.x(static_cast<double>(j + 1)), plot.y(v[j + 1])});
        }
        cairo_stroke(cr);
        return;
    }
    // Segments from one column to the next are drawn as they are; those inside a
    // column are joined where their y ranges touch, and each such run is drawn as one
    // segment across the column's points from its lowest to its highest y.
    ColumnSpans inside;
    by_columns(
        plot, v,
        [&](std::size_t j, double px) {
            if (j + 1 >= v.size() || j + 1 >= plot.n || !std::isfinite(v[j]) || !std::isfinite(v[j + 1])) return;
            double next_px = plot.x(static_cast<double>(j + 1));
            double y0 = plot.y(v[j]), y1 = plot.y(v[j + 1]);
            if (std::floor(next_px) != std::floor(px)) {
                add_segment(cr, plot, {px, y0, next_px, y1});
                return;
            }
            inside.add(px, y0, next_px, y1);
        },
        [&] {
            inside.joined(1.0, [&](const ColumnSpans::Span& j, std::size_t) {
                add_segment(cr, plot, {j.x_low, j.y_low, j.x_high, j.y_high});
            });
        });
    cairo_stroke(cr);
}

void add_point(cairo_t* cr, double cx, double cy) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, kPointRadius, 0, 2 * std::numbers::pi);
}

void draw_points(cairo_t* cr, const Plot& plot, const ChartSeries& series, ChartColour colour) {
    set_colour(cr, colour, 1.0);
    auto visible = [&](double cy) { return cy >= plot.top - kPointSlack && cy <= kPlotBottom + kPointSlack; };
    if (!reduce_to_columns(plot)) {
        for (std::size_t j = 0; j < series.values.size() && j < plot.n; ++j) {
            double v = series.values[j];
            if (!std::isfinite(v)) continue;
            double cx = plot.x(static_cast<double>(j)), cy = plot.y(v);
            if (!visible(cy)) continue;
            add_point(cr, cx, cy);
        }
        cairo_fill(cr);
        return;
    }
    // Many circles to a pixel column: they are stamped into one coverage mask, each
    // from a picture of the circle drawn at the centre's offset to a sixteenth of a pixel, keeping
    // the larger coverage where circles overlap; the colour is then laid through the
    // mask once. Only the anti-aliased rims where circles cross can differ from
    // filling every circle, and the work no longer grows with the overlap.
    constexpr int kSprite = 12, kSteps = 16;
    constexpr double kCentre = kSprite / 2.0;
    std::vector<std::array<std::uint8_t, kSprite * kSprite>> sprites(kSteps * kSteps);
    for (int fy = 0; fy < kSteps; ++fy) {
        for (int fx = 0; fx < kSteps; ++fx) {
            Surface one(cairo_image_surface_create(CAIRO_FORMAT_A8, kSprite, kSprite));
            Context pen(cairo_create(one.get()));
            cairo_arc(pen.get(), kCentre + fx / double(kSteps), kCentre + fy / double(kSteps), kPointRadius, 0,
                      2 * std::numbers::pi);
            cairo_fill(pen.get());
            cairo_surface_flush(one.get());
            const unsigned char* data = cairo_image_surface_get_data(one.get());
            const int stride = cairo_image_surface_get_stride(one.get());
            if (!data) return;
            auto& sprite = sprites[fy * kSteps + fx];
            for (int y = 0; y < kSprite; ++y) std::memcpy(&sprite[y * kSprite], data + y * stride, kSprite);
        }
    }
    Surface mask(cairo_image_surface_create(CAIRO_FORMAT_A8, kChartWidth, kChartHeight));
    cairo_surface_flush(mask.get());
    unsigned char* coverage = cairo_image_surface_get_data(mask.get());
    const int stride = cairo_image_surface_get_stride(mask.get());
    if (!coverage) return;
    for (std::size_t j = 0; j < series.values.size() && j < plot.n; ++j) {
        double v = series.values[j];
        if (!std::isfinite(v)) continue;
        double cx = plot.x(static_cast<double>(j)), cy = plot.y(v);
        if (!visible(cy)) continue;
        auto snap = [](double c, int& whole) {
            long steps = std::lround(c * kSteps);
            whole = static_cast<int>(std::floor(static_cast<double>(steps) / kSteps));
            return static_cast<int>(steps - static_cast<long>(whole) * kSteps);
        };
        int ix = 0, iy = 0;
        int fx = snap(cx, ix), fy = snap(cy, iy);
        const auto& sprite = sprites[fy * kSteps + fx];
        const int left = ix - static_cast<int>(kCentre), top = iy - static_cast<int>(kCentre);
        for (int y = std::max(0, -top); y < kSprite && top + y < kChartHeight; ++y) {
            unsigned char* row = coverage + static_cast<std::ptrdiff_t>(top + y) * stride;
            for (int x = std::max(0, -left); x < kSprite && left + x < kChartWidth; ++x) {
                row[left + x] = std::max(row[left + x], sprite[y * kSprite + x]);
            }
        }
    }
    cairo_surface_mark_dirty(mask.get());
    cairo_mask_surface(cr, mask.get(), 0, 0);
}

void draw_bar_legend_glyph(cairo_t* cr, double x, double y, ChartColour colour) {
    set_colour(cr, colour, 1.0);
    cairo_rectangle(cr, x, y - 5, 20, 10);
    cairo_fill(cr);
}

void draw_line_legend_glyph(cairo_t* cr, double x, double y, ChartColour colour) {
    set_colour(cr, colour, 1.0);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + 20, y);
    cairo_stroke(cr);
}

void draw_legend(cairo_t* cr, const Plot& plot, const std::vector<ChartSeries>& series, bool line_mode, Pen& pen) {
    int widest = 0, last_height = 0;
    for (const auto& s : series) {
        auto [w, h] = pen.set(s.name);
        widest = std::max(widest, w);
        last_height = h;
    }
    double rows_extent = kLegendRowStep * static_cast<double>(series.size() - 1) + last_height;
    double box_w = widest + kLegendGlyphColumn + 2 * kLegendPad;
    double box_h = rows_extent + 2 * kLegendPad;
    double box_x = kPlotRight - kLegendInset - box_w;
    double box_y = plot.top + kLegendInset;

    cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
    cairo_rectangle(cr, box_x, box_y, box_w, box_h);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, box_x + 0.5, box_y + 0.5, box_w - 1, box_h - 1);
    cairo_stroke(cr);

    for (std::size_t k = 0; k < series.size(); ++k) {
        ChartColour colour = CHART_PALETTE[k % CHART_PALETTE.size()];
        double text_top = box_y + kLegendPad + kLegendRowStep * static_cast<double>(k);
        auto [w, h] = pen.set(series[k].name);
        double glyph_x = box_x + kLegendPad, glyph_y = std::round(text_top + h / 2.0);
        if (line_mode)
            draw_line_legend_glyph(cr, glyph_x, glyph_y, colour);
        else
            draw_bar_legend_glyph(cr, glyph_x, glyph_y, colour);
        cairo_set_source_rgb(cr, 0, 0, 0);
        pen.draw(cr, glyph_x + kLegendGlyphColumn, text_top);
    }
}

Result<std::vector<std::uint8_t>> encode_surface(cairo_surface_t* surface) {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    if (!data || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_RGB24 ||
        cairo_image_surface_get_width(surface) != kChartWidth ||
        cairo_image_surface_get_height(surface) != kChartHeight) {
        return std::unexpected(AppError::transform("Failed to create image"));
    }
    // Cairo keeps each pixel as a native-endian 32-bit xRGB word; the PNG wants packed RGB.
    std::vector<std::uint8_t> row(kChartWidth * 3);
    auto rows = [&](std::uint32_t y) -> const std::uint8_t* {
        const auto* src = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < kChartWidth; ++x) {
            std::uint32_t px = src[x];
            row[x * 3] = static_cast<std::uint8_t>(px >> 16);
            row[x * 3 + 1] = static_cast<std::uint8_t>(px >> 8);
            row[x * 3 + 2] = static_cast<std::uint8_t>(px);
        }
        return row.data();
    };
    auto encoded = png::encode({kChartWidth, kChartHeight, png::Color::Rgb, png::Level::Fast}, rows);
    if (!encoded) return fail("Failed to encode PNG: ", encoded.error());
    return std::move(*encoded);
}

double step_candidate(int exponent, int multiple) {
    // Dividing by an exact power of ten keeps steps such as 0.1 and 0.2 correctly rounded.
    if (exponent >= 0) return multiple * std::pow(10.0, exponent);
    return multiple / std::pow(10.0, -exponent);
}

}  // namespace

std::string format_chart_x_label(const std::vector<std::string>& labels, std::size_t position) {
    return position < labels.size() ? labels[position] : std::string();
}

std::string format_chart_y_label(double value) {
    // printf rounds an exact half to the even neighbour.
    int size = std::snprintf(nullptr, 0, "%.0f", value);
    std::string out(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(out.data(), out.size(), "%.0f", value);
    out.resize(static_cast<std::size_t>(size));
    return out;
}

double chart_y_top(const std::vector<ChartSeries>& series) {
    double m = 0.0;
    for (const auto& s : series) {
        for (double v : s.values) {
            if (std::isfinite(v)) m = std::max(m, v);
        }
    }
    double top = m * 1.1;
    if (!std::isfinite(top)) return DBL_MAX;
    return top > 1.0 ? top : 1.0;
}

std::vector<double> chart_ticks(double y_top, std::size_t max_ticks) {
    // Start a decade below the coarsest step that could still be too fine; the
    // search ends at the latest once a step reaches y_top.
    int exponent = static_cast<int>(std::floor(std::log10(y_top / static_cast<double>(max_ticks)))) - 1;
    for (;; ++exponent) {
        for (int multiple : {1, 2, 5}) {
            double step = step_candidate(exponent, multiple);
            if (!std::isfinite(step) || step <= 0) continue;
            double count = std::floor(y_top / step + 1e-9) + 1;
            if (count > static_cast<double>(max_ticks)) continue;
            std::vector<double> ticks;
            for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k)
                ticks.push_back(static_cast<double>(k) * step);
            return ticks;
        }
    }
}

Result<std::vector<std::uint8_t>> render_chart_png(const std::vector<std::string>& labels,
                                                   const std::vector<ChartSeries>& series, bool line_mode) {
    // 1. Canvas.
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kChartWidth, kChartHeight));
    Context cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    if (auto failure = failure_of(cr.get())) return fail("Failed to fill background: ", *failure);

    // 2. Ranges.
    Plot plot;
    plot.n = labels.size();
    plot.y_top = media::chart_y_top(series);

    // 3 and 4. Caption and plotting area.
    std::unique_ptr<PangoFontMap, GObjectDeleter> font_map(pango_cairo_font_map_new());
    std::unique_ptr<PangoContext, GObjectDeleter> text_context(pango_font_map_create_context(font_map.get()));
    Pen caption(cr.get(), text_context.get(), kCaptionSize);
    if (!caption.loaded()) return fail("Failed to build chart: ", "no font for the family \"sans-serif\"");
    auto [caption_w, caption_h] = caption.set(kCaption);
    if (caption.unknown_glyphs() > 0) return fail("Failed to build chart: ", "the font has no glyphs for the caption");
    int pad = std::min(caption_h / 2, 5);
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    caption.draw(cr.get(), kMargin + ((kChartWidth - 2 * kMargin) - caption_w) / 2.0, kMargin + pad);
    plot.top = kMargin + caption_h + 2 * pad;
    if (auto failure = failure_of(cr.get())) return fail("Failed to build chart: ", *failure);
    if (plot.top >= kPlotBottom) return fail("Failed to build chart: ", "the caption leaves no room for the plot");

    // 5. Grid, axes and tick labels.
    Pen small(cr.get(), text_context.get(), kLabelSize);
    draw_mesh(cr.get(), plot, labels, small);
    if (auto failure = failure_of(cr.get())) return fail("Failed to draw mesh: ", *failure);

    // 6. Series, each in its palette colour.
    for (std::size_t i = 0; i < series.size(); ++i) {
        ChartColour colour = CHART_PALETTE[i % CHART_PALETTE.size()];
        if (!line_mode) {
            draw_bars(cr.get(), plot, series[i], colour);
            if (auto failure = failure_of(cr.get())) return fail("Failed to draw bars: ", *failure);
            continue;
        }
        draw_line(cr.get(), plot, series[i], colour);
        if (auto failure = failure_of(cr.get())) return fail("Failed to draw line: ", *failure);
        draw_points(cr.get(), plot, series[i], colour);
        if (auto failure = failure_of(cr.get())) return fail("Failed to draw points: ", *failure);
    }

    // 7. Legend, for two or more series.
    if (series.size() >= 2) {
        draw_legend(cr.get(), plot, series, line_mode, small);
        if (auto failure = failure_of(cr.get())) return fail("Failed to draw legend: ", *failure);
    }

    // 8. Finish.
    cairo_surface_flush(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return fail("Failed to present chart: ", cairo_status_to_string(cairo_surface_status(surface.get())));
    }

    // 9. Encode.
    return encode_surface(surface.get());
}

}  // namespace varnel::media

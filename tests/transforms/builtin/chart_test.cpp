/*
 * Checks the chart transform stage by stage: table text becomes labels and series, the largest
 * value gives the y range and its ticks, and the chart is drawn as an 800 × 600 PNG. Numbers are
 * compared directly; pictures are decoded and read at pixels worked out from the layout, a plot
 * 700 px wide from column 80 with its base at row 520. A change to margins, palette or blending
 * therefore moves the coordinates and counts expected here. The helpers parsed and render throw on
 * an error, which fails the calling test, while tests of refusals look at the result itself.
 */
#include "transforms/builtin/chart.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <thread>

#include "common/png_probe.h"
#include "common/run_tool.h"
#include "run_builtin.h"

using namespace varnel;
using namespace varnel::transforms;
using namespace varnel::transforms::builtin;
using varnel::testing::decode_rgba;
using varnel::testing::probe_png;

namespace {

// Stands for a gap: the parser stores it where a short row has no cell, and the drawing leaves
// that place empty. It never equals itself, so parsed gaps are checked with isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::unique_ptr<TransformHandler> chart_transform() {
    return make_tabular_to_chart(varnel::testing::builtin_info("tabular_to_chart"));
}

// Neighbouring labels can be equal, because the ticks may be closer together than the whole
// numbers they are written as.
std::vector<std::string> tick_labels(double y_top, std::size_t max_ticks) {
    std::vector<std::string> out;
    for (double t : chart_ticks(y_top, max_ticks)) out.push_back(format_chart_y_label(t));
    return out;
}

ChartTable parsed(std::string_view text) {
    auto table = parse_chart_table(text);
    if (!table) throw std::runtime_error(table.error().display());
    return *table;
}

varnel::testing::Rgba render(const std::vector<std::string>& labels, const std::vector<ChartSeries>& series,
                             bool line_mode) {
    auto png = render_chart_png(labels, series, line_mode);
    if (!png) throw std::runtime_error(png.error().display());
    return decode_rgba(*png);
}

// Only exact matches count. Blended or softened pixels are left out, which the legend counts rely
// on.
std::size_t count_colour(const varnel::testing::Rgba& px, ChartColour c) {
    std::size_t n = 0;
    for (std::uint32_t y = 0; y < px.image.height; ++y) {
        for (std::uint32_t x = 0; x < px.image.width; ++x) {
            const std::uint8_t* p = px.at(x, y);
            if (p[0] == c.r && p[1] == c.g && p[2] == c.b) ++n;
        }
    }
    return n;
}

bool is_colour(const varnel::testing::Rgba& px, std::uint32_t x, std::uint32_t y, ChartColour c) {
    const std::uint8_t* p = px.at(x, y);
    return p[0] == c.r && p[1] == c.g && p[2] == c.b;
}

// The plotting area's top row: where the black left axis (column 80) begins.
std::uint32_t plot_top(const varnel::testing::Rgba& px) {
    // Searches downwards, so the first black pixel is the axis's upper end. The tests combine it
    // with the fixed base at row 520 to turn values into rows.
    for (std::uint32_t y = 20; y < 520; ++y) {
        if (px.pixel(80, y) == std::vector<int>{0, 0, 0, 255}) return y;
    }
    throw std::runtime_error("no axis");
}

}  // namespace

TEST(ChartAxis, TicksFollowTheOneTwoFiveRule) {
    struct Case {
        std::vector<double> values;
        double y_top;
        std::vector<std::string> labels;
        // The number of ticks under a limit of 110, where labels holds those under a limit of 11.
        std::size_t fine_ticks;
    };
    const Case cases[] = {
        {{0, -3, kNaN}, 1.0, {"0", "0", "0", "0", "0", "0", "1", "1", "1", "1", "1"}, 101},
        {{10}, 10 * 1.1, {"0", "2", "4", "6", "8", "10"}, 56},
        {{100, 5}, 100 * 1.1, {"0", "20", "40", "60", "80", "100"}, 56},
        {{3}, 3 * 1.1, {"0", "0", "1", "2", "2", "2", "3"}, 67},
        {{0.5, kInf, -kInf}, 1.0, {"0", "0", "0", "0", "0", "0", "1", "1", "1", "1", "1"}, 101},
    };
    for (const auto& c : cases) {
        double top = chart_y_top({{"s", c.values}});
        // Exact comparison works because the table writes the same product as the code: 3 * 1.1 is
        // 3.3000000000000003, not 3.3.
        EXPECT_EQ(top, c.y_top);
        EXPECT_EQ(tick_labels(top, 11), c.labels) << top;
        EXPECT_EQ(chart_ticks(top, 110).size(), c.fine_ticks) << top;
    }
    // The first tick is 0, so the second one equals the step.
    EXPECT_DOUBLE_EQ(chart_ticks(1.0, 110)[1], 0.01);
    EXPECT_DOUBLE_EQ(chart_ticks(3.3000000000000003, 110)[1], 0.05);

    // A largest value whose 1.1-fold overflows still gives a finite range and a handful of ticks.
    double huge = chart_y_top({{"s", {1.7e308}}});
    // 1.7e308 times 1.1 would be 1.87e308, beyond the largest double of about 1.80e308.
    EXPECT_TRUE(std::isfinite(huge));
    auto ticks = chart_ticks(huge, 11);
    EXPECT_LE(ticks.size(), 11u);
    EXPECT_GE(ticks.size(), 2u);
}

TEST(ChartAxis, LabelFormatting) {
    const std::pair<double, const char*> cases[] = {
        {0.5, "0"},
        {1.5, "2"},
        {2.5, "2"},
        {0.30000000000000004, "0"},
        {1234.5, "1234"},
        {100, "100"},
        {1e20, "100000000000000000000"},
    };
    for (auto [value, text] : cases) EXPECT_EQ(format_chart_y_label(value), text) << value;
    std::vector<std::string> labels = {"a", "b", "c"};
    EXPECT_EQ(format_chart_x_label(labels, 2), "c");
    // An axis of three categories runs on to position 3 at its right end, where no label belongs.
    EXPECT_EQ(format_chart_x_label(labels, 3), "");
}

TEST(ChartTable, CellValues) {
    struct Case {
        const char* text;
        std::vector<double> first_series;
    };
    // The separator decides what a comma means: between tabs, 1,234 is one number. A cell that is
    // not a number from end to end, such as 12%, 1.2.3, 0x10 or 1 000, counts as 0 and not as a
    // gap, and so does an empty one. Spaces around a cell are trimmed but not those inside quotes,
    // so "7" gives 7 and " 7 " in quotes gives 0. A number too large for a double becomes
    // infinity.
    const Case cases[] = {
        {"Item\tSales\nA\t1,234\n", {1234}},
        {"Item,Sales\nA,\"1,234\"\n", {1}},  // cut at its comma; 234 falls beyond the last series
        {"Item,Sales\nA,12%\nB,$5\nC,n/a\nD,\n", {0, 0, 0, 0}},
        {"Item,Sales\nA, 7 \nB,\"7\"\nC,\" 7 \"\nD,1e3\nE,-5\nF,+5\n", {7, 7, 0, 1000, -5, 5}},
        {"Item,Sales\nA,nan(1)\nB,1.2.3\nC,.5\nD,12.\nE,1e\nF,0x10\nG,1 000\n", {0, 0, 0.5, 12, 0, 0, 0}},
        {"Item,Sales\nA,1e400\nB,-INF\n", {kInf, -kInf}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parsed(c.text).series.at(0).values, c.first_series) << c.text;
    }
    // Checked apart from the table because NaN would fail an equality test. The plain word is read
    // as a number, whereas nan(1) above is not and gives 0.
    EXPECT_TRUE(std::isnan(parsed("Item,Sales\nA,NaN\n").series[0].values[0]));
}

TEST(ChartTable, HeaderRowsAndLines) {
    // Quotes do not protect a comma: the header splits into Item, Sales and EU, and the cells 1
    // and 2 fill the two series.
    auto quoted = parsed("Item,\"Sales, EU\"\nA,1,2\n");
    ASSERT_EQ(quoted.series.size(), 2u);
    EXPECT_EQ(quoted.series[0].name, "Sales");
    EXPECT_EQ(quoted.series[1].name, "EU");

    // Blank lines (spaces, tabs, a no-break space) are skipped anywhere; CR LF endings leave no CR behind.
    auto spaced = parsed(" \t\r\nName,A,B\r\n\r\n  \nx,1,2\r\n\xC2\xA0\ny,3,4\r\n");
    EXPECT_EQ(spaced.labels, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(spaced.series[0].name, "A");
    EXPECT_EQ(spaced.series[1].values, (std::vector<double>{2, 4}));

    // A short row leaves a gap at its own label; a long row's extra cells are ignored.
    auto ragged = parsed("L,A,B\nr1,1,2\nr2,3\nr3,5,6,7,8\n");
    EXPECT_EQ(ragged.labels, (std::vector<std::string>{"r1", "r2", "r3"}));
    EXPECT_EQ(ragged.series[0].values, (std::vector<double>{1, 3, 5}));
    // Each series keeps one value per label, gaps included. Without the NaN for r2, the 6 would
    // slide up from r3 to r2.
    ASSERT_EQ(ragged.series[1].values.size(), 3u);
    EXPECT_EQ(ragged.series[1].values[0], 2);
    EXPECT_TRUE(std::isnan(ragged.series[1].values[1]));
    EXPECT_EQ(ragged.series[1].values[2], 6);

    // A row with an empty label, quoted or not, still counts as a row.
    auto unlabelled = parsed("L,A\n,1\n\"\",2\n");
    EXPECT_EQ(unlabelled.labels, (std::vector<std::string>{"", ""}));
}

TEST(ChartTable, TimeLikeLabelsChooseLines) {
    // A label counts by a part of it and in any capitals: Marketing through Mar, Decor through
    // Dec. A bare year such as 2019 does not, so those tables get bars.
    const std::pair<const char*, bool> cases[] = {
        {"Jan", true},  {"Marketing", true}, {"Decor", true},   {"FY2024", true}, {"Q3 results", true},
        {"JUNE", true}, {"2019", false},     {"Apples", false}, {"Pears", false},
    };
    for (auto [label, line] : cases) {
        EXPECT_EQ(parsed(std::string("L,V\n") + label + ",1\n").line_mode, line) << label;
    }
    // One matching label is enough, and it need not be the first.
    EXPECT_TRUE(parsed("L,V\nApples,1\nMay,2\n").line_mode);
}

TEST(TabularToChart, AcceptanceAndErrors) {
    auto transform = chart_transform();
    // can_handle is looser than the parser: the first two texts are accepted here and then refused
    // by execute below.
    const std::pair<const char*, bool> accepts[] = {
        {"a,b\n\n", true}, {"Name Value\n1,2", true}, {"a\tb\nc", true},
        {"a,b", false},    {"a b\nc d\n", false},     {"", false},
    };
    for (auto [text, ok] : accepts) EXPECT_EQ(transform->can_handle(ClipboardContent::plain(text)), ok) << text;
    // Typed as plain text but holding none, which can_handle turns down and execute answers with
    // an error.
    ClipboardContent no_text{ContentType::plain_text(), std::nullopt, std::nullopt, std::nullopt};
    EXPECT_FALSE(transform->can_handle(no_text));

    // In the first text the second line is blank and so no data row; in the second the header has
    // no separator and so only one column.
    const std::pair<const char*, const char*> errors[] = {
        {"a,b\n\n", "Transform error: Need at least a header row and one data row"},
        {"Name Value\n1,2", "Transform error: Need at least two columns (labels and values)"},
    };
    for (auto [text, message] : errors) {
        auto result = transform->execute(ClipboardContent::plain(text));
        ASSERT_FALSE(result) << text;
        EXPECT_EQ(result.error().display(), message);
    }
    auto missing = transform->execute(no_text);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "Transform error: No text content");
    EXPECT_TRUE(transform->debug().starts_with("TabularToChart { info: TransformInfo { id: \"tabular_to_chart\""));
}

TEST(TabularToChart, AnswersAnRgbPngWithFastCompression) {
    auto result = chart_transform()->execute(ClipboardContent::plain("Month,Sales\nJan,10\nFeb,20\n"));
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->success);
    EXPECT_EQ(result->content->content_type, ContentType::image());
    EXPECT_FALSE(result->content->text);
    EXPECT_TRUE(result->warnings.empty());
    auto header = probe_png(*result->content->image);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 800u);
    EXPECT_EQ(header->height, 600u);
    EXPECT_EQ(header->bit_depth, 8);
    // In PNG, colour type 2 is red, green and blue without an alpha channel.
    EXPECT_EQ(header->colour_type, 2);
    // In the zlib header, 0 marks the fastest compression level.
    EXPECT_EQ(header->zlib_level, 0);
}

TEST(ChartRender, LegendOnlyForTwoOrMoreSeriesWithFullColourGlyphs) {
    std::vector<std::string> labels = {"A", "B", "C"};
    // Bars are blended at 0.8, so the exact palette colour appears only in legend glyphs (20 × 10 px).
    EXPECT_EQ(count_colour(render(labels, {{"one", {1, 2, 3}}}, false), CHART_PALETTE[0]), 0u);
    auto two = render(labels, {{"one", {1, 2, 3}}, {"two", {}}}, false);
    EXPECT_EQ(count_colour(two, CHART_PALETTE[0]), 200u);
    EXPECT_EQ(count_colour(two, CHART_PALETTE[1]), 200u);  // a series without values still has its row

    std::vector<ChartSeries> seven;
    // Each series holds one value for three labels; the renderer accepts series shorter than the
    // labels.
    for (int i = 0; i < 7; ++i) seven.push_back({"s" + std::to_string(i), {1.0 + i}});
    auto many = render(labels, seven, false);
    EXPECT_EQ(count_colour(many, CHART_PALETTE[0]), 400u);  // the seventh series takes colour 0 again
    for (std::size_t i = 1; i < 6; ++i) EXPECT_EQ(count_colour(many, CHART_PALETTE[i]), 200u) << i;

    // In line mode the glyph is a 20 × 2 px line, without a point.
    auto lines = render(labels, {{"one", {}}, {"two", {}}}, true);
    // Neither series has values, so no plotted line adds to the 20 × 2 pixels of each glyph.
    EXPECT_EQ(count_colour(lines, CHART_PALETTE[0]), 40u);
    EXPECT_EQ(count_colour(lines, CHART_PALETTE[1]), 40u);
}

TEST(ChartRender, BarsFillTheirCategoryAndGapsStayEmpty) {
    std::vector<std::string> labels = {"A", "B", "C"};
    auto px = render(labels, {{"s", {0, kNaN, 5}}}, false);
    std::uint32_t top = plot_top(px);
    auto is_bar = [&](std::uint32_t x, std::uint32_t y) {
        auto p = px.pixel(x, y);  // #4285F4 at 0.8 over white (a light grid line may lie under it)
        // 0.8 × 66 + 0.2 × 255 is 103.8, hence 104; green 133 gives 157 and blue 244 gives 246 the
        // same way.
        return std::abs(p[0] - 104) <= 6 && std::abs(p[1] - 157) <= 6 && std::abs(p[2] - 246) <= 6;
    };
    // Category 2 spans ticks 2 and 3: x 547 … 780; the bar reaches 5 / 5.5 of the plot's height.
    double bar_top = 520 - 5 / 5.5 * (520 - top);
    // Near the left edge, in the middle and near the right edge of the bar. Testing 3 px below and
    // above the computed top leaves room for rounding and a soft edge.
    for (std::uint32_t x : {550u, 660u, 775u}) {
        EXPECT_TRUE(is_bar(x, 510)) << x;
        EXPECT_TRUE(is_bar(x, static_cast<std::uint32_t>(bar_top) + 3)) << x;
        EXPECT_FALSE(is_bar(x, static_cast<std::uint32_t>(bar_top) - 3)) << x;
    }
    // The first two columns lie in category 0, whose value 0 gives a bar without height, and 540
    // lies in category 1, which is a gap.
    for (std::uint32_t x : {100u, 300u, 540u}) EXPECT_FALSE(is_bar(x, 510)) << x;
}

TEST(ChartRender, LinesBreakAtGaps) {
    std::vector<std::string> labels = {"Jan", "Feb", "Mar"};
    ChartColour c = CHART_PALETTE[0];
    // Searches the whole height of the plot in one column, so a line is found whatever its row.
    auto crosses = [&](const varnel::testing::Rgba& px, std::uint32_t x) {
        for (std::uint32_t y = 20; y < 520; ++y) {
            if (is_colour(px, x, y, c)) return true;
        }
        return false;
    };
    // x(0.5) and x(1.5): between the points.
    auto whole = render(labels, {{"s", {5, 5, 5}}}, true);
    // The points stand at columns 80, 313 and 547, so 197 and 430 lie halfway between neighbours.
    EXPECT_TRUE(crosses(whole, 197));
    EXPECT_TRUE(crosses(whole, 430));
    auto broken = render(labels, {{"s", {5, kNaN, 5}}}, true);
    // The single gap in the middle takes both segments away, as each needs it for one of its ends.
    EXPECT_FALSE(crosses(broken, 197));
    EXPECT_FALSE(crosses(broken, 430));
    EXPECT_TRUE(crosses(broken, 80));  // the points themselves are drawn
    EXPECT_TRUE(crosses(broken, 547));
}

TEST(ChartRender, OddValuesStillDraw) {
    // Each set would upset a plain scaling by the largest value: no positive value, no value at
    // all, infinities, a 1.1-fold beyond the range of a double, or values next to zero.
    const std::vector<std::vector<double>> cases = {
        {0, 0, 0}, {-5, -1e300, -2}, {kNaN, kNaN, kNaN}, {kInf, 3, -kInf}, {1.7e308, 1, 2}, {1e-300, 2e-300, 0},
    };
    for (const auto& values : cases) {
        for (bool line : {false, true}) {
            auto png = render_chart_png({"a", "b", "c"}, {{"s", values}, {"t", {1}}}, line);
            ASSERT_TRUE(png) << png.error().display();
            EXPECT_EQ(probe_png(*png)->width, 800u);
        }
    }
    // Empty labels and a long table draw too.
    EXPECT_TRUE(render_chart_png({"", ""}, {{"s", {1, 2}}}, false));
    // 1000 rows on 700 pixel columns leave less than one pixel for each.
    std::vector<std::string> many(1000, "row");
    EXPECT_TRUE(render_chart_png(many, {{"s", std::vector<double>(1000, 3.0)}}, true));
}

// The widest stretch of the x label band with ink, gaps between letters (up to
// 2 px) bridged.
std::uint32_t widest_label_ink(const varnel::testing::Rgba& px) {
    // start and last bound the current stretch. any tells whether ink has been seen yet; without
    // it, ink close to the left edge would be joined to column 0.
    std::uint32_t widest = 0, start = 0, last = 0;
    bool any = false;
    for (std::uint32_t x = 0; x < 800; ++x) {
        bool ink = false;
        // Rows 528 to 559 lie below the axis at row 520, so the axis itself is not taken for a
        // label. A dark red channel is enough to count as ink.
        for (std::uint32_t y = 528; y < 560 && !ink; ++y) ink = px.pixel(x, y)[0] < 128;
        if (!ink) continue;
        // Ink at columns 10 and 13 has two empty columns between and stays one stretch; ink at 10
        // and 14 starts a new one.
        if (!any || x - last > 3) start = x;
        any = true;
        last = x;
        widest = std::max(widest, x - start + 1);
    }
    return widest;
}

TEST(ChartRender, XLabelsAreThinnedToWhatFits) {
    // Labels that fit are all drawn: every tick's label leaves ink under it.
    std::vector<std::string> fit = {"a", "b", "c", "d", "e"};
    auto all = render(fit, {{"s", {1, 2, 3, 4, 5}}}, false);
    for (std::uint32_t j = 0; j < 5; ++j) {
        // 700 px shared by five categories puts the ticks 140 px apart, the first at column 80.
        // Each letter is looked for within 4 px of its tick.
        std::uint32_t centre = 80 + j * 140;
        bool ink = false;
        for (std::uint32_t x = centre - 4; x <= centre + 4; ++x) {
            for (std::uint32_t y = 528; y < 550; ++y) ink = ink || all.pixel(x, y)[0] < 128;
        }
        EXPECT_TRUE(ink) << j;
    }
    // 200 long labels at 3.5 px apart would smear into one band; thinned, the ink
    // breaks up into single labels (the widest is about 70 px).
    for (std::size_t n : {30u, 200u, 5000u}) {
        std::vector<std::string> labels;
        for (std::size_t i = 0; i < n; ++i) labels.push_back("Product" + std::to_string(i));
        auto px = render(labels, {{"s", std::vector<double>(n, 1.0)}}, false);
        std::uint32_t widest = widest_label_ink(px);
        // The lower bound shows that labels are still drawn, since a chart without them would pass
        // the upper bound alone.
        EXPECT_GT(widest, 20u) << n;
        EXPECT_LT(widest, 100u) << n;
    }
}

TEST(ChartRender, DenseLinesKeepTheirPointsAndLeaveTheRestEmpty) {
    // More categories than pixel columns: the line sits at 10 for the first half and
    // at 90 for the second, with one jump; gaps break it as in a short chart.
    const std::size_t n = 3000;
    std::vector<double> values(n);
    for (std::size_t j = 0; j < n; ++j) values[j] = j < n / 2 ? 10 : 90;
    // 400 missing values in the second half, between categories 2000 and 2399.
    for (std::size_t j = 2000; j < 2400; ++j) values[j] = kNaN;
    auto px = render(std::vector<std::string>(n, ""), {{"s", values}}, true);
    std::uint32_t top = plot_top(px);
    // The largest value is 90, so the range ends at 90 × 1.1 = 99, and a value v stands v / 99 of
    // the plot's height above row 520.
    auto y_of = [&](double v) { return static_cast<std::uint32_t>(std::lround(520 - v / 99.0 * (520 - top))); };
    ChartColour c = CHART_PALETTE[0];
    // Category 1500, the jump, falls at column 430, and the gap runs from about column 547 to 640.
    auto x_of = [&](double j) { return 80 + j * 700 / n; };
    for (std::uint32_t x = 90; x < 770; x += 10) {
        // Away from the jump and the gap's ends, where a circle's rim stands.
        if (std::abs(x - x_of(1500)) < 8 || std::abs(x - x_of(2000)) < 8 || std::abs(x - x_of(2400)) < 8) continue;
        const bool first_half = x < x_of(1500);
        const bool gap = x > x_of(2000) && x < x_of(2400);
        // Outside the gap the line must be at its own level, inside it at neither.
        EXPECT_EQ(is_colour(px, x, y_of(first_half ? 10 : 90), c), !gap) << x;
        EXPECT_FALSE(is_colour(px, x, y_of(first_half ? 90 : 10), c)) << x;
        // Nothing may be drawn at 50, halfway between the levels, except near the jump, so
        // crowding points together must not invent values.
        if (x < 400 || x > 460) {
            EXPECT_FALSE(is_colour(px, x, y_of(50), c)) << x;
        }
    }
    // The jump between the halves is drawn.
    bool jump = false;
    // Eleven columns are searched, as the exact column of the jump is not fixed.
    for (std::uint32_t x = 425; x <= 435; ++x) jump = jump || is_colour(px, x, y_of(50), c);
    EXPECT_TRUE(jump);
}

TEST(ChartRender, ThreadsDrawAtOnceWithTheSameResult) {
    std::vector<std::string> labels = {"Jan", "Feb", "Mar"};
    std::vector<ChartSeries> series = {{"Sales", {10, 20, 15}}, {"Costs", {4, 8, 6}}};
    auto alone = render_chart_png(labels, series, true);
    ASSERT_TRUE(alone);
    // Each slot starts as an error, so one that no thread filled fails the check below.
    std::vector<Result<std::vector<std::uint8_t>>> results(4, std::unexpected(AppError::transform("not run")));
    std::vector<std::thread> threads;
    for (auto& result : results) {
        // result names an element of the vector, so each thread writes only its own slot and needs
        // no lock. The vector must not grow while they run.
        threads.emplace_back([&] { result = render_chart_png(labels, series, true); });
    }
    for (auto& t : threads) t.join();
    for (const auto& result : results) {
        ASSERT_TRUE(result);
        // Equal byte for byte, so the encoded file may hold nothing that differs between runs,
        // such as a time.
        EXPECT_EQ(*result, *alone);
    }
}

TEST(TabularToChart, RunsThroughTheTool) {
    auto run = varnel::testing::run_transform("tabular_to_chart", "Item,Sales\nApples,10\nPears,20\n");
    ASSERT_EQ(run.status, 0) << run.err;
    // The image is written as an array of byte values, and these eight are the PNG signature. The
    // comparison also fixes the order of the JSON members.
    EXPECT_TRUE(run.out.starts_with(R"({"success":true,"content":{"content_type":"Image","text":null,"html":null,)"
                                    R"("image":[137,80,78,71,13,10,26,10,)"))
        << run.out.substr(0, 200);
    EXPECT_TRUE(run.out.ends_with(R"(]},"error":null,"warnings":[]})"
                                  "\n"));
}

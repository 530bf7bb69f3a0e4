/*
 * Translates CSS declarations, one per line, into Tailwind utility classes. For each line, execute
 * splits property from value, finds the property's converter in the map and collects either a
 * class or a warning, so one unknown declaration does not stop the rest. Converters try a fixed
 * table first where they have one; some then fall back to a computed step or a bracketed value,
 * others give up. Side properties such as margin-top share the converter of their base property
 * and have the prefix swapped afterwards.
 */
#include "transforms/builtin/css.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "base/debug_text.h"
#include "base/lines.h"
#include "base/unicode.h"
#include "formats/number_syntax.h"

namespace varnel::transforms::builtin {
namespace {

namespace lines = base::lines;

using Answer = std::optional<std::string>;

// Holds views, so both sides must refer to text that outlives the pair; here they are string
// literals. It serves for value-to-class tables and for prefix replacement alike.
struct Pair {
    std::string_view from;
    std::string_view to;
};

// Exact lookup in a fixed table; the trimmed value must match, case included.
template <std::size_t N>
Answer lookup(const Pair (&table)[N], std::string_view value) {
    std::string_view v = lines::trim(value);
    for (const Pair& p : table) {
        if (p.from == v) return std::string(p.to);
    }
    return std::nullopt;
}

struct PxStep {
    std::int32_t px;
    std::string_view step;
};

// Apart from 1, which has the name "px", a step is the pixel count divided by 4: 16 gives "4" and
// 10 gives "2.5". Sizes not listed, such as 18, are written in brackets by tw_spacing_value.
constexpr PxStep kPxSteps[] = {{0, "0"},   {1, "px"},  {2, "0.5"}, {4, "1"},   {6, "1.5"}, {8, "2"},
                               {10, "2.5"}, {12, "3"},  {14, "3.5"}, {16, "4"},  {20, "5"},  {24, "6"},
                               {28, "7"},   {32, "8"},  {36, "9"},   {40, "10"}, {44, "11"}, {48, "12"},
                               {56, "14"},  {64, "16"}, {80, "20"},  {96, "24"}};

// The number before a unit suffix, when the value ends in that suffix.
std::optional<float> number_before(std::string_view v, std::string_view unit) {
    // The suffix test is case-sensitive. The trim lets "12 px" through as 12, and a bare unit
    // leaves nothing to parse and gives no number.
    if (!v.ends_with(unit)) return std::nullopt;
    return parse_css_number(lines::trim(v.substr(0, v.size() - unit.size())));
}

// The spacing converters always produce a class, because tw_spacing_value has a form for whatever
// it is given. The optional return type is there to fit the common converter signature.
Answer tw_margin(std::string_view value) { return "m-" + tw_spacing_value(value); }
Answer tw_padding(std::string_view value) { return "p-" + tw_spacing_value(value); }
Answer tw_gap(std::string_view value) { return "gap-" + tw_spacing_value(value); }

Answer tw_width(std::string_view value) {
    static constexpr Pair table[] = {{"50%", "w-1/2"},        {"25%", "w-1/4"},        {"75%", "w-3/4"},
                                     {"33.33%", "w-1/3"},     {"33.333%", "w-1/3"},    {"66.67%", "w-2/3"},
                                     {"66.666%", "w-2/3"},    {"100%", "w-full"},      {"auto", "w-auto"},
                                     {"min-content", "w-min"}, {"max-content", "w-max"}, {"fit-content", "w-fit"}};
    // Looked up before the spacing rule, which would otherwise turn "50%" into "w-[50%]" instead
    // of "w-1/2".
    if (auto hit = lookup(table, value)) return hit;
    return "w-" + tw_spacing_value(value);
}

Answer tw_height(std::string_view value) {
    static constexpr Pair table[] = {{"min-content", "h-min"}, {"max-content", "h-max"}, {"fit-content", "h-fit"},
                                     {"100vh", "h-screen"},    {"100%", "h-full"},       {"auto", "h-auto"}};
    // The same order as for widths: "100vh" must become "h-screen" before the spacing rule can
    // bracket it.
    if (auto hit = lookup(table, value)) return hit;
    return "h-" + tw_spacing_value(value);
}

// The prefix comes without a dash because the table entries bring their own: "text" and "red" give
// "text-red-500". A colour name outside the table yields nothing, which execute reports as a
// warning.
Answer tw_color_value(std::string_view value, std::string_view prefix) {
    static constexpr Pair names[] = {{"red", "-red-500"},     {"blue", "-blue-500"},     {"gray", "-gray-500"},
                                     {"grey", "-gray-500"},   {"green", "-green-500"},   {"yellow", "-yellow-500"},
                                     {"white", "-white"},     {"black", "-black"},
                                     {"transparent", "-transparent"}};
    // Lower-casing makes the names case-insensitive and also affects the output: "#FFF" becomes
    // "text-[#fff]".
    std::string v = base::unicode::to_lower(lines::trim(value));
    if (v.empty()) return std::nullopt;
    for (const Pair& p : names) {
        if (p.from == v) return std::string(prefix) + std::string(p.to);
    }
    if (v.starts_with('#')) return fmt::format("{}-[{}]", prefix, v);
    if (v.starts_with("rgb") || v.starts_with("hsl")) {
        // A space would split the class in two inside a class attribute. Tailwind reads an
        // underscore in brackets as a space, so "rgb(1, 2, 3)" becomes "bg-[rgb(1,_2,_3)]".
        return fmt::format("{}-[{}]", prefix, lines::replace_all(v, " ", "_"));
    }
    return std::nullopt;
}

Answer tw_text_color(std::string_view value) { return tw_color_value(value, "text"); }
Answer tw_background(std::string_view value) { return tw_color_value(value, "bg"); }

Answer tw_font_size(std::string_view value) {
    static constexpr Pair table[] = {
        {"12px", "text-xs"},   {"0.75rem", "text-xs"},   {"14px", "text-sm"},   {"0.875rem", "text-sm"},
        {"16px", "text-base"}, {"1rem", "text-base"},    {"18px", "text-lg"},   {"1.125rem", "text-lg"},
        {"20px", "text-xl"},   {"1.25rem", "text-xl"},   {"24px", "text-2xl"},  {"1.5rem", "text-2xl"},
        {"30px", "text-3xl"},  {"1.875rem", "text-3xl"}, {"36px", "text-4xl"},  {"2.25rem", "text-4xl"},
        {"48px", "text-5xl"},  {"3rem", "text-5xl"},     {"60px", "text-6xl"},  {"3.75rem", "text-6xl"}};
    if (auto hit = lookup(table, value)) return hit;
    // Sizes outside the scale keep their exact value: "15px" becomes "text-[15px]".
    return fmt::format("text-[{}]", lines::trim(value));
}

Answer tw_font_weight(std::string_view value) {
    static constexpr Pair table[] = {
        {"100", "font-thin"},      {"thin", "font-thin"},          {"200", "font-extralight"},
        {"extralight", "font-extralight"}, {"300", "font-light"},  {"light", "font-light"},
        {"400", "font-normal"},    {"normal", "font-normal"},      {"500", "font-medium"},
        {"medium", "font-medium"}, {"600", "font-semibold"},       {"semibold", "font-semibold"},
        {"700", "font-bold"},      {"bold", "font-bold"},          {"800", "font-extrabold"},
        {"extrabold", "font-extrabold"}, {"900", "font-black"},    {"black", "font-black"}};
    // There is no bracket fallback, so a weight such as "bolder" gives no class and ends as a
    // warning.
    return lookup(table, value);
}

Answer tw_rounded(std::string_view value) {
    static constexpr Pair table[] = {
        {"0", "rounded-none"},      {"0px", "rounded-none"},     {"2px", "rounded-sm"},    {"0.125rem", "rounded-sm"},
        {"4px", "rounded"},         {"0.25rem", "rounded"},      {"6px", "rounded-md"},    {"0.375rem", "rounded-md"},
        {"8px", "rounded-lg"},      {"0.5rem", "rounded-lg"},    {"12px", "rounded-xl"},   {"0.75rem", "rounded-xl"},
        {"16px", "rounded-2xl"},    {"1rem", "rounded-2xl"},     {"24px", "rounded-3xl"},  {"1.5rem", "rounded-3xl"},
        {"50%", "rounded-full"},    {"9999px", "rounded-full"}};
    // The table catches "50%" and "9999px" as "rounded-full"; other radii, such as "5px", are kept
    // as "rounded-[5px]".
    if (auto hit = lookup(table, value)) return hit;
    return fmt::format("rounded-[{}]", lines::trim(value));
}

// Most values keep their name, but "none" becomes "hidden". Values not listed are refused.
Answer tw_display(std::string_view value) {
    static constexpr Pair table[] = {{"none", "hidden"},
                                     {"hidden", "hidden"},
                                     {"block", "block"},
                                     {"inline", "inline"},
                                     {"flex", "flex"},
                                     {"grid", "grid"},
                                     {"inline-block", "inline-block"},
                                     {"inline-flex", "inline-flex"},
                                     {"inline-grid", "inline-grid"}};
    return lookup(table, value);
}

Answer tw_flex_direction(std::string_view value) {
    static constexpr Pair table[] = {{"row", "flex-row"},
                                     {"column", "flex-col"},
                                     {"col", "flex-col"},
                                     {"row-reverse", "flex-row-reverse"},
                                     {"column-reverse", "flex-col-reverse"},
                                     {"col-reverse", "flex-col-reverse"}};
    return lookup(table, value);
}

// Both the plain and the "flex-" spelling of start and end lead to the same class, here and in
// tw_align_items.
Answer tw_justify(std::string_view value) {
    static constexpr Pair table[] = {{"start", "justify-start"},          {"flex-start", "justify-start"},
                                     {"end", "justify-end"},              {"flex-end", "justify-end"},
                                     {"center", "justify-center"},        {"space-between", "justify-between"},
                                     {"space-around", "justify-around"},  {"space-evenly", "justify-evenly"}};
    return lookup(table, value);
}

Answer tw_align_items(std::string_view value) {
    static constexpr Pair table[] = {{"start", "items-start"},   {"flex-start", "items-start"},
                                     {"end", "items-end"},       {"flex-end", "items-end"},
                                     {"center", "items-center"}, {"stretch", "items-stretch"},
                                     {"baseline", "items-baseline"}};
    return lookup(table, value);
}

Answer tw_text_align(std::string_view value) {
    static constexpr Pair table[] = {
        {"left", "text-left"}, {"right", "text-right"}, {"center", "text-center"}, {"justify", "text-justify"}};
    return lookup(table, value);
}

// The class prefix that a side property puts in place of its base prefix.
std::optional<Pair> side_prefix(std::string_view property) {
    // Each entry pairs the prefix that the shared converter writes with the one the side needs. A
    // property without an entry gives no pair, and its class stays as it was converted.
    static constexpr struct {
        std::string_view property;
        Pair prefix;
    } sides[] = {{"margin-top", {"m-", "mt-"}},     {"margin-bottom", {"m-", "mb-"}},
                 {"margin-left", {"m-", "ml-"}},    {"margin-right", {"m-", "mr-"}},
                 {"padding-top", {"p-", "pt-"}},    {"padding-bottom", {"p-", "pb-"}},
                 {"padding-left", {"p-", "pl-"}},   {"padding-right", {"p-", "pr-"}}};
    for (const auto& side : sides) {
        if (side.property == property) return side.prefix;
    }
    return std::nullopt;
}

// Expects a trimmed line. The empty test comes first because front() needs a character.
bool is_skipped_line(std::string_view line) {
    if (line.empty() || line.starts_with("/*") || line.starts_with("//")) return true;
    if (line.front() == '#' || line.front() == '.' || line.front() == '@') return true;
    if (line == "{" || line == "}") return true;
    // Guarantees that a line that gets past this function has a colon, which execute relies on
    // when it splits there.
    return line.find(':') == std::string_view::npos;
}

std::string_view strip_trailing_semicolons(std::string_view v) {
    while (!v.empty() && v.back() == ';') v.remove_suffix(1);
    return v;
}

class CssToTailwind final : public DescribedTransform {
public:
    CssToTailwind(TransformInfo info, CssPropertyMap property_map)
        : DescribedTransform(std::move(info)), property_map_(std::move(property_map)) {}


    // Accepts any text. Whether it looks like CSS is decided in execute, where the user gets a
    // message saying so.
    bool can_handle(const ClipboardContent& content) const override { return content.text.has_value(); }

    std::string debug() const override {
        std::string entries;
        for (const auto& [property, converter] : property_map_) {
            if (!entries.empty()) entries += ", ";
            entries += base::debug_quote(property) + ": " + std::string(converter.name);
        }
        return "CssToTailwind { info: " + info().debug() + ", property_map: {" + entries + "} }";
    }

    // Results keep the order of the declarations, and repeated classes are not merged.
    Result<TransformResult> execute(const ClipboardContent& content) const override {
        auto text = require_text(content);
        if (!text) return std::unexpected(text.error());
        if (!content.looks_like_css()) return TransformResult::failed("Content does not appear to be CSS");
        std::vector<std::string> classes;
        std::vector<std::string> warnings;
        for (std::string_view raw : lines::split_lines(*text)) {
            std::string_view line = lines::trim(raw);
            if (is_skipped_line(line)) continue;
            // The first colon separates the two parts, so later colons stay in the value. The
            // search cannot fail after is_skipped_line.
            std::size_t colon = line.find(':');
            // Lower-cased because the map's keys are lower case and the lookup is exact.
            std::string property = base::unicode::to_lower(lines::trim(line.substr(0, colon)));
            // Trimmed on both sides of the semicolon removal: the first trim exposes the
            // semicolons at the end, the second drops a space before them, so "4px ;" gives "4px".
            std::string_view value = lines::trim(strip_trailing_semicolons(lines::trim(line.substr(colon + 1))));
            auto converter = property_map_.find(property);
            if (converter == property_map_.end()) {
                warnings.push_back("Unsupported property: " + property);
                continue;
            }
            auto cls = converter->second.convert(value);
            if (!cls) {
                warnings.push_back(fmt::format("Could not convert: {} = {}", property, value));
                continue;
            }
            // For "padding-left: 8px" the converter gives "p-2", and the pair turns it into
            // "pl-2".
            if (auto side = side_prefix(property)) *cls = lines::replace_all(*cls, side->from, side->to);
            classes.push_back(std::move(*cls));
        }
        // Warnings accompany a success only; when no declaration could be converted, this one
        // message stands for them.
        if (classes.empty()) return TransformResult::failed("No CSS properties could be converted to Tailwind");
        return TransformResult::ok(ClipboardContent::plain(lines::join(classes, " ")), std::move(warnings));
    }

private:
    CssPropertyMap property_map_;
};

}  // namespace

// Parses twice: the first pass checks the syntax and gives the magnitude as a double, the second
// reads the float directly, so the value is rounded once and not twice.
std::optional<float> parse_css_number(std::string_view text) {
    // The syntax check refuses what from_chars would take besides ("nan(...)", hex).
    auto wide = formats::parse_decimal_float(text);
    if (!wide) return std::nullopt;
    std::string_view body = text;
    bool negative = false;
    // from_chars does not accept a leading plus, so the sign is taken off here and a minus is
    // applied again at the end.
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    float value = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // The out-of-range code covers both ends and leaves value untouched, so the double tells
        // which one it was: "1e50" becomes infinity and "1e-60" becomes 0.
        value = std::fabs(*wide) > 1 ? std::numeric_limits<float>::infinity() : 0.0f;
    } else if (ec != std::errc() || end != body.data() + body.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// Converting a NaN or an out-of-range float to an integer is undefined, so those cases are settled
// before the cast. The fraction is cut toward zero: 12.9 gives 12 and -3.7 gives -3.
std::int32_t saturating_trunc(float value) {
    if (std::isnan(value)) return 0;
    // The bound is 2 to the power 31, which a float holds exactly. The largest int32 has no exact
    // float, hence the comparison with >= against the next value up.
    if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::string tw_spacing_value(std::string_view value) {
    std::string_view v = lines::trim(value);
    if (auto px = number_before(v, "px")) {
        // The fraction is dropped before the lookup, so "12.7px" counts as 12 and gives "3", while
        // "18px" has no step and gives "[18px]".
        std::int32_t n = saturating_trunc(*px);
        for (const PxStep& step : kPxSteps) {
            if (step.px == n) return std::string(step.step);
        }
        return fmt::format("[{}px]", n);
    }
    // One rem is four steps, so "1.5rem" gives "6". Unlike pixels, the result is not checked
    // against the table.
    if (auto rem = number_before(v, "rem")) return std::to_string(saturating_trunc(*rem * 4.0f));
    if (v == "0" || v == "auto") return std::string(v);
    // Everything else is passed through in brackets, such as "2em" or "50%".
    return fmt::format("[{}]", v);
}

// Keys must be lower case to be found. A side property needs an entry here and one in side_prefix;
// without the latter it would yield the class for all sides. The name beside each function is what
// debug prints.
CssPropertyMap css_property_map() {
    const CssConverter margin{"tw_margin", tw_margin}, padding{"tw_padding", tw_padding};
    return {
        {"margin", margin},
        {"margin-top", margin},
        {"margin-bottom", margin},
        {"margin-left", margin},
        {"margin-right", margin},
        {"padding", padding},
        {"padding-top", padding},
        {"padding-bottom", padding},
        {"padding-left", padding},
        {"padding-right", padding},
        {"font-size", {"tw_font_size", tw_font_size}},
        {"font-weight", {"tw_font_weight", tw_font_weight}},
        {"color", {"tw_text_color", tw_text_color}},
        {"background-color", {"tw_background", tw_background}},
        {"display", {"tw_display", tw_display}},
        {"flex-direction", {"tw_flex_direction", tw_flex_direction}},
        {"justify-content", {"tw_justify", tw_justify}},
        {"align-items", {"tw_align_items", tw_align_items}},
        {"width", {"tw_width", tw_width}},
        {"height", {"tw_height", tw_height}},
        {"border-radius", {"tw_rounded", tw_rounded}},
        {"gap", {"tw_gap", tw_gap}},
        {"text-align", {"tw_text_align", tw_text_align}},
    };
}

// Each handler owns its own map, built afresh here and moved into it.
std::unique_ptr<TransformHandler> make_css_to_tailwind(TransformInfo info) {
    return std::make_unique<CssToTailwind>(std::move(info), css_property_map());
}

}  // namespace varnel::transforms::builtin

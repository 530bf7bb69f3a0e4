/*
 * Checks how css_to_tailwind turns CSS declarations into utility classes, first through the
 * registered transform and then through the helpers in css.h. Whole-rule tests fix class order,
 * warnings and failures, and a table covers single declarations wrapped in a rule by convert. The
 * spacing and truncation tests call the number helpers directly, since the classes for margin,
 * padding, gap and size depend on their rounding. Expected strings are exact, so a change in the
 * property map or the spacing scale shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "run_builtin.h"
#include "transforms/builtin/css.h"

using namespace varnel::transforms;
using varnel::testing::transform_of;
using varnel::testing::run_on_text;

namespace {

// One declaration inside a rule, so that the text passes the CSS test.
varnel::Result<TransformResult> convert(const std::string& declaration) {
    // The declaration gets a line of its own because a rule written on one line converts nothing,
    // as FailuresCarryNoWarnings shows.
    return run_on_text("css_to_tailwind", ".x {\n  " + declaration + "\n}");
}

}  // namespace

// One spacing step is 4px or 0.25rem, so 8px gives p-2 and 1rem gives mt-4.
TEST(CssToTailwind, ConvertsTheDeclarationsOfAllRules) {
    auto result = run_on_text("css_to_tailwind", ".btn {\n  color: red;\n  padding: 8px;\n  margin-top: 1rem;\n}");
    ASSERT_TRUE(result && result->success);
    EXPECT_EQ(result->content->text, "text-red-500 p-2 mt-4");
    EXPECT_EQ(result->content->content_type, ContentType::plain_text());
    EXPECT_TRUE(result->warnings.empty());

    // Selectors, braces, comments and at-rules are skipped; classes keep their order and repeats.
    result = run_on_text("css_to_tailwind",
                         "/* header */\n@media print {\n#id {\n// note\n{\ndisplay: flex;\n}\n}\n"
                         ".b {\r\n  display: flex;\r\n  gap: 16px\r\n}\n");
    // The last declaration has no semicolon and its line ends in a carriage return, yet it counts:
    // 16px / 4 gives gap-4.
    ASSERT_TRUE(result && result->success);
    EXPECT_EQ(result->content->text, "flex flex gap-4");
}

// A value with a Tailwind name gets that name, and other accepted values go into square brackets.
// 96px is on the scale and gives pl-24, while 13px is not and stays w-[13px]. Property names match
// in any case and colours are lowered. Spaces inside a colour function become underscores, because
// a space would end the class name.
TEST(CssToTailwind, DeclarationTable) {
    const std::pair<std::string, std::string> cases[] = {
        {"margin: 0 auto;", "m-[0 auto]"},
        {"margin-top: -1rem;", "mt--4"},
        {"margin-left: -8px;", "ml-[-8px]"},
        {"margin: auto;", "m-auto"},
        {"padding: 0;", "p-0"},
        {"padding: 2em;", "p-[2em]"},
        {"padding-bottom: 8px;", "pb-2"},
        {"padding-right: 1.5rem;", "pr-6"},
        {"padding-left: 96px;", "pl-24"},
        {"margin-bottom: 0.1rem;", "mb-0"},
        {"gap: 1px;", "gap-px"},
        {"width: 13px;", "w-[13px]"},
        {"width: 1px;", "w-px"},
        {"width: 50%;", "w-1/2"},
        {"width: 33.333%;", "w-1/3"},
        {"width: fit-content;", "w-fit"},
        {"width: 0.5rem;", "w-2"},
        {"height: 100vh;", "h-screen"},
        {"height: 100vw;", "h-[100vw]"},
        {"height: auto;", "h-auto"},
        {"Color: RED;", "text-red-500"},
        {"color: red ;", "text-red-500"},
        {"color: grey;;;", "text-gray-500"},
        {"color: #FFF;", "text-[#fff]"},
        {"color: #\u00C4B;", "text-[#\u00E4b]"},
        {"background-color: rgba(0, 0, 0, 0.5);", "bg-[rgba(0,_0,_0,_0.5)]"},
        {"background-color: HSL(1 2% 3%);", "bg-[hsl(1_2%_3%)]"},
        {"background-color: transparent;", "bg-transparent"},
        {"font-size: 2rem;", "text-[2rem]"},
        {"font-size: 0.875rem;", "text-sm"},
        {"font-weight: 600;", "font-semibold"},
        {"border-radius: 3px;", "rounded-[3px]"},
        {"border-radius: 9999px;", "rounded-full"},
        {"display: none;", "hidden"},
        {"display: inline-grid;", "inline-grid"},
        {"flex-direction: col-reverse;", "flex-col-reverse"},
        {"justify-content: space-between;", "justify-between"},
        {"align-items: flex-end;", "items-end"},
        {"text-align: justify;", "text-justify"},
        {"TEXT-ALIGN: center;", "text-center"},
    };
    for (const auto& [declaration, cls] : cases) {
        auto result = convert(declaration);
        ASSERT_TRUE(result && result->success) << declaration;
        EXPECT_EQ(result->content->text, cls) << declaration;
        // A bracketed value counts as a conversion, so it must not leave a warning either.
        EXPECT_TRUE(result->warnings.empty()) << declaration;
    }
}

// Warnings keep source order and come in two kinds: an unknown property, or a known property whose
// value has no class. A line with a colon is read as a declaration, so the selector a:hover is
// reported as property a. Keyword values are matched by case, unlike colours, so Flex is not
// taken. One usable declaration is enough for success.
TEST(CssToTailwind, WarningsForDeclarationsItCannotUse) {
    auto result = run_on_text("css_to_tailwind",
                              "a:hover {\n  display: Flex;\n  color: navy;\n  color: red !important;\n  float: left;\n"
                              "  font-weight: 650;\n  color: blue;\n}");
    ASSERT_TRUE(result && result->success);
    EXPECT_EQ(result->content->text, "text-blue-500");
    EXPECT_EQ(result->warnings,
              (std::vector<std::string>{"Unsupported property: a", "Could not convert: display = Flex",
                                        "Could not convert: color = navy",
                                        "Could not convert: color = red !important", "Unsupported property: float",
                                        "Could not convert: font-weight = 650"}));
}

// The @media row holds an unsupported float, which would be a warning in a successful run; in a
// failed one the warnings are dropped and just the error remains.
TEST(CssToTailwind, FailuresCarryNoWarnings) {
    const std::pair<std::string, std::string> cases[] = {
        {".btn { color: red; }", "No CSS properties could be converted to Tailwind"},
        {"div { color: red; }", "No CSS properties could be converted to Tailwind"},
        {"@media print {\n  float: left;\n}", "No CSS properties could be converted to Tailwind"},
        {"hello: world", "Content does not appear to be CSS"},
        {"", "Content does not appear to be CSS"},
    };
    for (const auto& [css, error] : cases) {
        auto result = run_on_text("css_to_tailwind", css);
        // Text that cannot be converted is still a valid Result with success false. The missing
        // text further down is different: there the Result itself is an error.
        ASSERT_TRUE(result) << css;
        EXPECT_FALSE(result->success) << css;
        EXPECT_EQ(result->error, error) << css;
        EXPECT_TRUE(result->warnings.empty()) << css;
        EXPECT_FALSE(result->content);
    }
    auto no_text = transform_of("css_to_tailwind").execute(ClipboardContent::with_html("<p>", std::nullopt));
    ASSERT_FALSE(no_text);
    EXPECT_EQ(no_text.error().display(), "Transform error: No text content");
}

// Pixels are truncated to a whole number and looked up on the scale, so 1e1px gives 10 and step
// 2.5, and a miss is bracketed with the truncated number: 5.px gives [5px]. Rem values are
// multiplied by four and truncated, so 0.1rem gives 0.4 and then 0. Units are case-sensitive. Text
// that is not a plain decimal, inf or nan, such as 0x10 or nan(1), is bracketed unchanged.
TEST(CssToTailwind, SpacingNumbersAreSinglePrecisionAndSaturate) {
    const std::pair<std::string, std::string> cases[] = {
        {"8px", "2"},          {" 8 px ", "2"},          {"+8px", "2"},
        {"1e1px", "2.5"},      {"-0.5px", "0"},          {"7.99999999px", "2"},  // rounds to 8 in float
        {"0.1rem", "0"},       {".5rem", "2"},           {"5.px", "[5px]"},
        {"1Rem", "[1Rem]"},    {"8PX", "[8PX]"},         {"nanpx", "0"},
        {"NaNrem", "0"},       {"infpx", "[2147483647px]"}, {"INFINITYpx", "[2147483647px]"},
        {"-infrem", "-2147483648"}, {"1e39px", "[2147483647px]"}, {"-3e9px", "[-2147483648px]"},
        {"1e-50rem", "0"},     {"nan(1)px", "[nan(1)px]"}, {"0x10px", "[0x10px]"},
        {"1e5000rem", "2147483647"}, {"px", "[px]"},     {"--1px", "[--1px]"},
        {"0", "0"},            {"auto", "auto"},         {"10%", "[10%]"},
    };
    for (const auto& [value, step] : cases) EXPECT_EQ(builtin::tw_spacing_value(value), step) << value;
}

// Converting NaN or an out-of-range float to an integer is undefined in C++, so these inputs need
// their own answers. INT32_MAX has no exact float: the nearest one is 2147483648, already too
// large, and the largest float below it is 2147483520. A limit check written with INT32_MAX as a
// float must therefore treat equality as overflow.
TEST(CssToTailwind, SaturatingTruncation) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, std::int32_t> cases[] = {
        {std::nanf(""), 0},       {inf, INT32_MAX},          {-inf, INT32_MIN},  {2147483648.0f, INT32_MAX},
        {-2147483648.0f, INT32_MIN}, {1e10f, INT32_MAX},      {-0.9f, 0},         {2147483520.0f, 2147483520},
        {-7.5f, -7},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(builtin::saturating_trunc(value), expected) << value;
}

TEST(CssToTailwind, AcceptsAnyTextAndDescribesItsMap) {
    const auto& css = transform_of("css_to_tailwind");
    // can_handle depends on the presence of text, not on its looks; whether it is CSS is decided
    // in execute.
    EXPECT_TRUE(css.can_handle(ClipboardContent::plain("not css at all")));
    EXPECT_TRUE(css.can_handle(ClipboardContent::with_html("<p>", "text")));
    EXPECT_FALSE(css.can_handle(ClipboardContent::with_html("<p>", std::nullopt)));

    auto map = builtin::css_property_map();
    EXPECT_EQ(map.size(), 23u);
    // Both entries share one converter, so the differing prefixes ml and m cannot come from the
    // choice of function.
    EXPECT_EQ(map.at("margin-left").convert, map.at("margin").convert);
    EXPECT_FALSE(map.contains("border"));

    std::string debug = css.debug();
    EXPECT_TRUE(debug.starts_with("CssToTailwind { info: TransformInfo {")) << debug;
    EXPECT_NE(debug.find("property_map: {"), std::string::npos);
    EXPECT_NE(debug.find("\"gap\": tw_gap"), std::string::npos);
}

/*
 * Pins how clipboard content is classified, which content a transform accepts by default, and how
 * descriptors, content and results look as JSON. The acceptance cases pair a small descriptor with
 * one piece of content and compare the yes or no answer. Most JSON checks compare the whole
 * compact string, so a renamed, reordered or dropped field fails them. The tests share no state
 * and can run in any order.
 */
#include "transforms/model.h"

#include <gtest/gtest.h>

#include "transforms/model_json.h"

using namespace varnel::transforms;

namespace {

// Only the input types vary between cases; the description, source and runtime keep their defaults
// until a test sets them.
TransformInfo info_with_inputs(std::vector<std::string> inputs) {
    TransformInfo info;
    info.id = "t";
    info.name = "T";
    info.input_types = std::move(inputs);
    info.output_type = "text/plain";
    return info;
}

ClipboardContent plain(std::string text) { return ClipboardContent::plain(std::move(text)); }

}  // namespace

TEST(ContentType, FromMime) {
    struct Case {
        std::string mime;
        ContentType expected;
    };
    // The whole string has to match a known type after lower-casing, so a parameter such as a
    // charset, or the near miss image/jpg, ends up as unknown. The unknown type keeps the
    // lower-cased text, not the original spelling.
    const Case cases[] = {
        {"text/plain", ContentType::plain_text()},
        {"TEXT/HTML", ContentType::html()},
        {"Text/RTF", {ContentType::Kind::Rtf, {}}},
        {"text/tab-separated-values", ContentType::csv()},
        {"image/JPEG", ContentType::image()},
        {"text/plain; charset=utf-8", ContentType::unknown("text/plain; charset=utf-8")},
        {"image/jpg", ContentType::unknown("image/jpg")},
        {"", ContentType::unknown("")},
        {"APPLICATION/JSON", ContentType::unknown("application/json")},
        {"te\xE2\x84\xAA" "t/plain", ContentType::unknown("tekt/plain")},  // full lower-casing of KELVIN SIGN
    };
    for (const auto& c : cases) EXPECT_EQ(ContentType::from_mime(c.mime), c.expected) << c.mime;
    // Two unknown types are equal only if their texts are, not merely because both are unknown.
    EXPECT_NE(ContentType::unknown("a"), ContentType::unknown("b"));
}

TEST(CanHandle, DefaultAcceptanceRules) {
    struct Case {
        std::vector<std::string> inputs;
        ClipboardContent content;
        bool accepted;
        const char* why;
    };
    // Two routes lead to acceptance. A declared content type is compared with the entry without
    // regard to case. Plain text can also be sniffed, but there the entry must be written in lower
    // case: TEXT/HTML takes real Html content yet refuses the plain text <p>x</p>. For HTML,
    // leading white space, including the no-break space C2 A0, is skipped before the < is looked
    // for; <div> alone is still refused because it has no closing or self-closing tag.
    const std::vector<Case> cases = {
        {{"text/html"}, plain("<p>x</p>"), true, "closing tag"},
        {{"text/html"}, plain("  \xC2\xA0<br/>"), true, "self-closing after white space"},
        {{"text/html"}, plain("<!DOCTYPE html>"), true, "doctype"},
        {{"text/html"}, plain("<HTML>"), true, "upper-case html tag"},
        {{"text/html"}, plain("<div>"), false, "lone opening tag"},
        {{"text/html"}, plain("x <b>y</b>"), false, "does not start with <"},
        {{"TEXT/HTML"}, ClipboardContent::with_html("<b>x</b>", std::nullopt), true, "Html content, any case"},
        {{"TEXT/HTML"}, plain("<p>x</p>"), false, "raw entry compared for sniffing"},
        {{"text/plain"}, ClipboardContent::with_html("<b>x</b>", std::nullopt), false, "plain does not take Html"},
        {{"text/css"}, plain("a { b: c; }"), true, "css"},
        {{"text/css"}, plain("a { b: c }"), false, "css without ;"},
        {{"text/css"}, ClipboardContent{ContentType::plain_text(), std::nullopt, std::nullopt, std::nullopt}, false,
         "no text"},
        {{"text/markdown"}, plain("x - y"), true, "hyphen space"},
        {{"text/markdown"}, plain("**b**"), true, "bold"},
        {{"text/markdown"}, plain("[link](u)"), false, "link with text"},
        {{"text/markdown"}, plain("[](u)"), true, "empty link"},
        {{"application/x-thing"}, ClipboardContent{ContentType::unknown("application/x-thing"), "x", {}, {}}, true,
         "Unknown equal"},
        {{"Application/X-Thing"}, ClipboardContent{ContentType::unknown("application/x-thing"), "x", {}, {}}, true,
         "Unknown, other case"},
        {{"text/html"}, ClipboardContent{ContentType::csv(), "<p>x</p>", {}, {}}, false, "sniffers only for plain"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(default_can_handle(info_with_inputs(c.inputs), c.content), c.accepted) << c.why;
    }
}

TEST(ModelJson, DescriptorAndEntryForms) {
    TransformInfo info = info_with_inputs({"text/plain", "text/csv"});
    info.description = "d \"q\"";
    info.source = TransformSource::plugin("text-tools");
    info.runtime = RuntimeType::JavaScript;
    TransformEntry entry{info, false, std::string("Ctrl+Alt+X")};
    // The enabled flag and the hotkey come from the entry, not the descriptor, yet both are
    // written into one flat object, with the hotkey placed before the runtime.
    EXPECT_EQ(compact(to_json(std::vector<TransformEntry>{entry})),
              R"([{"id":"t","name":"T","description":"d \"q\"","input_types":["text/plain","text/csv"],)"
              R"("output_type":"text/plain","source":{"plugin":"text-tools"},"enabled":false,)"
              R"("hotkey":"Ctrl+Alt+X","runtime":"javascript"}])");
    // A plugin source is an object because it carries a name; the builtin and user sources are
    // bare strings.
    info.source = TransformSource::builtin();
    OrderedJson object = OrderedJson::object();
    write_info_fields(object, info);
    EXPECT_EQ(object["hotkey"], nullptr);
    EXPECT_EQ(object["source"], "builtin");
    EXPECT_EQ(compact(to_json(std::vector<TransformEntry>{})), "[]");
    EXPECT_EQ(compact(to_json(TransformSource::user())), R"("user")");
}

TEST(ModelJson, ContentAndResultForms) {
    EXPECT_EQ(compact(to_json(TransformResult::ok_text("hi"))),
              R"({"success":true,"content":{"content_type":"PlainText","text":"hi","html":null},"error":null,"warnings":[]})");
    EXPECT_EQ(compact(to_json(TransformResult::failed("bad"))),
              R"({"success":false,"content":null,"error":"bad","warnings":[]})");
    // An image without bytes still writes its key, as an empty array, whereas the text content
    // above has no image key at all.
    auto image = ClipboardContent::with_image({});
    EXPECT_EQ(compact(to_json(image)), R"({"content_type":"Image","text":null,"html":null,"image":[]})");
    // Bytes are written as unsigned numbers; read as signed, 137 would come out as -119 and 255 as
    // -1.
    image.image = std::vector<std::uint8_t>{0, 137, 255};
    EXPECT_EQ(compact(to_json(image)), R"({"content_type":"Image","text":null,"html":null,"image":[0,137,255]})");
    ClipboardContent odd{ContentType::unknown("x/y"), std::string("a\n\x01\xFF"), std::nullopt, std::nullopt};
    EXPECT_EQ(compact(to_json(odd)),
              "{\"content_type\":{\"Unknown\":\"x/y\"},\"text\":\"a\\n\\u0001\xEF\xBF\xBD\",\"html\":null}");
    auto warned = TransformResult::ok(ClipboardContent::plain("x"), {"w1", "w2"});
    // The parentheses around the expected list are needed: the preprocessor would otherwise split
    // the macro's arguments at the comma inside the braces.
    EXPECT_EQ(to_json(warned)["warnings"], (OrderedJson{"w1", "w2"}));
}

// A runtime has two spellings: a capitalised one for debug output and a lower-case one for stored
// text. Only the latter is read back, so "wasm" is found and "Native" gives no value.
TEST(Model, RuntimeNamesAndDebugForms) {
    EXPECT_EQ(runtime_debug_name(RuntimeType::JavaScript), "JavaScript");
    EXPECT_EQ(runtime_text(RuntimeType::Ai), "ai");
    EXPECT_EQ(runtime_from_text("wasm"), RuntimeType::Wasm);
    EXPECT_FALSE(runtime_from_text("Native"));
    EXPECT_EQ(TransformSource::plugin("p").debug(), "Plugin(\"p\")");
    // Here the repair happens on construction: the two input bytes become four, as FF turns into
    // the three bytes of U+FFFD.
    EXPECT_EQ(ClipboardContent::from_plain_text("a\xFF").text, "a\xEF\xBF\xBD");
}

#include "transforms/catalogue.h"

#include <gtest/gtest.h>

#include <set>

#include "transforms/model_json.h"
#include "transforms/registry.h"

using namespace varnel::transforms;

TEST(Catalogue, DescriptorTable) {
    const auto& rows = builtin_descriptors();
    ASSERT_EQ(rows.size(), 37u);
    const std::vector<std::string> order = {
        "html_to_markdown", "markdown_to_html", "css_to_tailwind", "clean_text", "paste_plain_text", "custom_api",
        "background_removal", "tabular_to_chart", "screenshot_to_social", "html_to_jsx", "json_to_yaml",
        "yaml_to_json", "json_to_toml", "csv_to_markdown", "csv_to_sql", "csv_to_json", "image_web_optimize",
        "bullets_to_actions", "normalize_numbers", "phi_redactor", "pii_redactor", "thread_splitter", "json_to_php",
        "json_to_csharp", "json_to_csv", "base64_encode_text", "base64_decode_text", "escape_string",
        "unescape_string", "text_to_qr", "qr_to_text", "ai_summarize", "ai_grammar", "ai_translate", "ai_rewrite",
        "ai_explain", "script_transform"};
    std::set<std::string> hotkeys;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        EXPECT_EQ(row.id, order[i]);
        EXPECT_EQ(row.source, TransformSource::builtin());
        EXPECT_EQ(row.enabled, row.id != "custom_api") << row.id;
        EXPECT_EQ(row.runtime, row.id.starts_with("ai_") ? RuntimeType::Ai : RuntimeType::Native) << row.id;
        bool has_hotkey = (i < 13) || (i >= 22 && i < 31);
        EXPECT_EQ(row.hotkey.has_value(), has_hotkey) << row.id;
        if (row.hotkey) EXPECT_TRUE(hotkeys.insert(*row.hotkey).second) << *row.hotkey;
        EXPECT_FALSE(row.description.empty());
    }
    EXPECT_EQ(hotkeys.size(), 22u);
    EXPECT_EQ(rows[11].hotkey, "Ctrl+Alt+Shift+J");
    EXPECT_EQ(rows[27].hotkey, "Ctrl+Alt+\\");
    EXPECT_EQ(rows[28].hotkey, "Ctrl+Shift+\\");
    EXPECT_EQ(rows[23].name, "JSON \xE2\x86\x92 C#");
    EXPECT_EQ(rows[23].name.size(), 11u);
    EXPECT_EQ(rows[0].name.size(), 17u);
    EXPECT_EQ(rows[36].description, "Execute custom scripts to transform clipboard content");
    EXPECT_NE(rows[18].description.find("1,234.56 \xE2\x86\x94 1.234,56"), std::string::npos);
    EXPECT_EQ(rows[7].input_types, (std::vector<std::string>{"text/csv", "text/tab-separated-values", "text/plain"}));
    OrderedJson obj = OrderedJson::object();
    write_info_fields(obj, rows[13]);
    EXPECT_EQ(obj["hotkey"], nullptr);
}

// The catalogue as users see it: name, accepted types, result type and default hotkey of every row.
TEST(Catalogue, EveryRowAsPublished) {
    struct Row {
        const char* id;
        const char* name;
        std::vector<std::string> inputs;
        const char* output;
        const char* hotkey;  // nullptr: none
    };
    const std::vector<std::string> text = {"text/plain"}, json = {"application/json", "text/plain"},
                                   csv = {"text/csv", "text/plain"}, image = {"image/png", "image/jpeg"};
    const std::vector<Row> expected = {
        {"html_to_markdown", "HTML → Markdown", {"text/html"}, "text/markdown", "Ctrl+Alt+H"},
        {"markdown_to_html", "Markdown → HTML", {"text/markdown", "text/plain"}, "text/html", "Ctrl+Alt+M"},
        {"css_to_tailwind", "CSS → Tailwind", {"text/css", "text/plain"}, "text/plain", "Ctrl+Alt+T"},
        {"clean_text", "Normalize Whitespace", text, "text/plain", "Ctrl+Alt+W"},
        {"paste_plain_text", "Paste Unformatted", {"text/html", "text/rtf", "text/plain"}, "text/plain", "Ctrl+Alt+V"},
        {"custom_api", "Custom API Transform", text, "text/plain", "Ctrl+Alt+A"},
        {"background_removal", "Remove Background", image, "image/png", "Ctrl+Alt+B"},
        {"tabular_to_chart", "Table → Chart", {"text/csv", "text/tab-separated-values", "text/plain"}, "image/png",
         "Ctrl+Alt+C"},
        {"screenshot_to_social", "Screenshot → Social", image, "image/png", "Ctrl+Alt+S"},
        {"html_to_jsx", "HTML → JSX", {"text/html", "text/plain"}, "text/plain", "Ctrl+Alt+J"},
        {"json_to_yaml", "JSON → YAML", json, "text/yaml", "Ctrl+Alt+Y"},
        {"yaml_to_json", "YAML → JSON", {"text/yaml", "text/plain"}, "application/json", "Ctrl+Alt+Shift+J"},
        {"json_to_toml", "JSON → TOML", json, "text/toml", "Ctrl+Alt+O"},
        {"csv_to_markdown", "CSV → Markdown Table", csv, "text/markdown", nullptr},
        {"csv_to_sql", "CSV → SQL INSERT", csv, "text/sql", nullptr},
        {"csv_to_json", "CSV → JSON", csv, "application/json", nullptr},
        {"image_web_optimize", "Optimize for Web", image, "image/png", nullptr},
        {"bullets_to_actions", "Bullets → Action Items", text, "text/plain", nullptr},
        {"normalize_numbers", "Normalize Numbers", text, "text/plain", nullptr},
        {"phi_redactor", "Redact PHI", text, "text/plain", nullptr},
        {"pii_redactor", "Redact PII", text, "text/plain", nullptr},
        {"thread_splitter", "Split into Thread", text, "text/plain", nullptr},
        {"json_to_php", "JSON → PHP", json, "text/x-php", "Ctrl+Shift+P"},
        {"json_to_csharp", "JSON → C#", json, "text/x-csharp", "Ctrl+Shift+C"},
        {"json_to_csv", "JSON Array → CSV", json, "text/csv", "Ctrl+Shift+V"},
        {"base64_encode_text", "Base64 Encode Text", text, "text/plain", "Ctrl+Alt+6"},
        {"base64_decode_text", "Base64 Decode Text", text, "text/plain", "Ctrl+Shift+6"},
        {"escape_string", "Escape String", text, "text/plain", "Ctrl+Alt+\\"},
        {"unescape_string", "Unescape String", text, "text/plain", "Ctrl+Shift+\\"},
        {"text_to_qr", "Text → QR Code", text, "image/png", "Ctrl+Alt+Q"},
        {"qr_to_text", "QR Code → Text", image, "text/plain", "Ctrl+Shift+Q"},
        {"ai_summarize", "AI Summarize", text, "text/plain", nullptr},
        {"ai_grammar", "AI Grammar Fix", text, "text/plain", nullptr},
        {"ai_translate", "AI Translate", text, "text/plain", nullptr},
        {"ai_rewrite", "AI Rewrite", text, "text/plain", nullptr},
        {"ai_explain", "AI Explain", text, "text/plain", nullptr},
        {"script_transform", "Script Transform", text, "text/plain", nullptr},
    };
    const auto& rows = builtin_descriptors();
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(rows[i].id, expected[i].id);
        EXPECT_EQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].input_types, expected[i].inputs);
        EXPECT_EQ(rows[i].output_type, expected[i].output);
        EXPECT_EQ(rows[i].hotkey, expected[i].hotkey ? std::optional<std::string>(expected[i].hotkey) : std::nullopt);
    }
}

TEST(Catalogue, RegistersAllThirtySevenInCatalogueOrder) {
    TransformRegistry registry;
    registry.register_builtins();
    EXPECT_EQ(registry.list(), builtin_descriptors());
    EXPECT_EQ(registry.count(), 37u);
    for (const auto& row : builtin_descriptors()) {
        auto transform = registry.get(row.id);
        ASSERT_NE(transform, nullptr) << row.id;
        EXPECT_EQ(transform->info(), row) << row.id;
    }
    // Every build makes new objects: two catalogues share no state.
    auto first = build_builtin_catalog();
    auto second = build_builtin_catalog();
    ASSERT_EQ(first.size(), 37u);
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_NE(first[i].get(), second[i].get());
}

TEST(Catalogue, DebugFormsNameTheTypeAndItsFields) {
    auto catalogue = build_builtin_catalog();
    auto debug_of = [&](std::string_view id) {
        for (const auto& t : catalogue) {
            if (t->info().id == id) return t->debug();
        }
        return std::string();
    };
    EXPECT_TRUE(debug_of("csv_to_sql").starts_with("CsvToSql { info: TransformInfo {")) << debug_of("csv_to_sql");
    std::string css = debug_of("css_to_tailwind");
    EXPECT_TRUE(css.starts_with("CssToTailwind { info: ")) << css;
    EXPECT_NE(css.find("property_map"), std::string::npos) << css;
}

#include "transforms/catalogue.h"

#include <gtest/gtest.h>

#include <set>

#include "packs/manifest.h"
#include "transforms/model_json.h"
#include "transforms/registry.h"

using namespace varnel::transforms;

// What no row may break, whatever the table holds.
TEST(Catalogue, Invariants) {
    const auto& rows = builtin_descriptors();
    std::set<std::string> ids, hotkeys;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_TRUE(ids.insert(row.id).second) << "id listed twice";
        if (row.hotkey) { EXPECT_TRUE(hotkeys.insert(*row.hotkey).second) << "default hotkey shared: " << *row.hotkey; }
        EXPECT_EQ(row.source, TransformSource::builtin());
        EXPECT_EQ(row.enabled, row.id != "custom_api");
        EXPECT_EQ(row.runtime, row.id.starts_with("ai_") ? RuntimeType::Ai : RuntimeType::Native);
        // The page shows a missing hotkey as null, never as an empty text.
        OrderedJson obj = OrderedJson::object();
        write_info_fields(obj, row);
        EXPECT_EQ(obj["hotkey"], row.hotkey ? OrderedJson(*row.hotkey) : OrderedJson(nullptr));
    }

    // A pack may list a transform still to come; every other id it names must run.
    auto packs = varnel::packs::load_embedded_packs();
    ASSERT_TRUE(packs) << packs.error().display();
    for (const auto& pack : packs->packs) {
        for (auto id : pack.all_transform_ids()) {
            if (!pack.transform_coming_soon(id)) {
                EXPECT_TRUE(ids.contains(std::string(id))) << pack.id << " names " << id << ", not in the catalogue";
            }
        }
    }
}

// The catalogue as users see it: every field of every row, as published.
TEST(Catalogue, EveryRowAsPublished) {
    struct Row {
        const char* id;
        const char* name;
        std::vector<std::string> inputs;
        const char* output;
        const char* hotkey;  // nullptr: none
        const char* description;
    };
    const std::vector<std::string> text = {"text/plain"}, json = {"application/json", "text/plain"},
                                   csv = {"text/csv", "text/plain"}, image = {"image/png", "image/jpeg"};
    const std::vector<Row> expected = {
        {"html_to_markdown", "HTML → Markdown", {"text/html"}, "text/markdown", "Ctrl+Alt+H",
         "Convert HTML content to Markdown format for easier editing and version control"},
        {"markdown_to_html", "Markdown → HTML", {"text/markdown", "text/plain"}, "text/html", "Ctrl+Alt+M",
         "Convert Markdown content to HTML format for web publishing and rich text editors"},
        {"css_to_tailwind", "CSS → Tailwind", {"text/css", "text/plain"}, "text/plain", "Ctrl+Alt+T",
         "Convert CSS rules to Tailwind utility classes for modern frontend development"},
        {"clean_text", "Normalize Whitespace", text, "text/plain", "Ctrl+Alt+W",
         "Clean up text by normalizing whitespace, removing extra blank lines, and converting smart quotes to straight quotes"},
        {"paste_plain_text", "Paste Unformatted", {"text/html", "text/rtf", "text/plain"}, "text/plain", "Ctrl+Alt+V",
         "Strip all formatting, HTML tags, and rich text from clipboard content"},
        {"custom_api", "Custom API Transform", text, "text/plain", "Ctrl+Alt+A",
         "Send clipboard content to any API endpoint and replace with the response. Configure your own API URL, key, and request template."},
        {"background_removal", "Remove Background", image, "image/png", "Ctrl+Alt+B",
         "Remove the background from an image, making it transparent. Works best with solid or near-solid backgrounds."},
        {"tabular_to_chart", "Table → Chart", {"text/csv", "text/tab-separated-values", "text/plain"}, "image/png",
         "Ctrl+Alt+C",
         "Convert CSV or tabular data to a bar chart PNG. First column is labels, remaining numeric columns become data series."},
        {"screenshot_to_social", "Screenshot → Social", image, "image/png", "Ctrl+Alt+S",
         "Add padding, shadow, and centered layout to make screenshots social-media ready. Perfect for sharing code snippets or UI."},
        {"html_to_jsx", "HTML → JSX", {"text/html", "text/plain"}, "text/plain", "Ctrl+Alt+J",
         "Convert HTML to JSX for React components. Transforms class to className, for to htmlFor, and more."},
        {"json_to_yaml", "JSON → YAML", json, "text/yaml", "Ctrl+Alt+Y",
         "Convert JSON configuration to YAML format for Kubernetes, Docker Compose, and more."},
        {"yaml_to_json", "YAML → JSON", {"text/yaml", "text/plain"}, "application/json", "Ctrl+Alt+Shift+J",
         "Convert YAML configuration to JSON format for APIs and JavaScript applications."},
        {"json_to_toml", "JSON → TOML", json, "text/toml", "Ctrl+Alt+O",
         "Convert JSON to TOML format for Rust Cargo.toml, Python pyproject.toml, and more."},
        {"csv_to_markdown", "CSV → Markdown Table", csv, "text/markdown", nullptr,
         "Convert CSV data to a formatted Markdown table for documentation and READMEs."},
        {"csv_to_sql", "CSV → SQL INSERT", csv, "text/sql", nullptr,
         "Convert CSV data to SQL INSERT statements for database imports and migrations."},
        {"csv_to_json", "CSV → JSON", csv, "application/json", nullptr,
         "Convert CSV data to a JSON array of objects. Each row becomes an object with column headers as keys."},
        {"image_web_optimize", "Optimize for Web", image, "image/png", nullptr,
         "Reduce image file size for web use. Resizes large images and optimizes compression."},
        {"bullets_to_actions", "Bullets → Action Items", text, "text/plain", nullptr,
         "Convert bullet points into numbered action items with optional assignee and due date markers."},
        {"normalize_numbers", "Normalize Numbers", text, "text/plain", nullptr,
         "Normalize number formats (1,234.56 ↔ 1.234,56). Detects format automatically and outputs US format."},
        {"phi_redactor", "Redact PHI", text, "text/plain", nullptr,
         "Redact Protected Health Information (PHI) including SSN, phone numbers, dates, and email addresses. Local processing only."},
        {"pii_redactor", "Redact PII", text, "text/plain", nullptr,
         "Redact Personally Identifiable Information including SSN, credit cards, bank accounts, and emails. Local processing only."},
        {"thread_splitter", "Split into Thread", text, "text/plain", nullptr,
         "Split long text into tweet-sized chunks (280 chars) for Twitter/X threads. Preserves words and adds numbering."},
        {"json_to_php", "JSON → PHP", json, "text/x-php", nullptr,  // the desktop's Ctrl+Shift+P: no default
         "Convert JSON objects to PHP array syntax."},
        {"json_to_csharp", "JSON → C#", json, "text/x-csharp", nullptr,  // Ctrl+Shift+C
         "Convert JSON objects to C# class definitions."},
        {"json_to_csv", "JSON Array → CSV", json, "text/csv", nullptr,  // Ctrl+Shift+V
         "Convert a JSON array of objects to CSV format."},
        {"base64_encode_text", "Base64 Encode Text", text, "text/plain", "Ctrl+Alt+6",
         "Encode text content to Base64 format."},
        {"base64_decode_text", "Base64 Decode Text", text, "text/plain", "Ctrl+Shift+6",
         "Decode Base64 content back to plain text."},
        {"escape_string", "Escape String", text, "text/plain", "Ctrl+Alt+\\",
         "Escape special characters in strings for use in code."},
        {"unescape_string", "Unescape String", text, "text/plain", "Ctrl+Shift+\\",
         "Unescape special characters back to their original form."},
        {"text_to_qr", "Text → QR Code", text, "image/png", "Ctrl+Alt+Q",
         "Generate a QR code image from text or URL."},
        {"qr_to_text", "QR Code → Text", image, "text/plain", nullptr,  // Ctrl+Shift+Q
         "Read and decode QR code from clipboard image."},
        {"ai_summarize", "AI Summarize", text, "text/plain", nullptr,
         "Use AI to summarize long text into a concise summary."},
        {"ai_grammar", "AI Grammar Fix", text, "text/plain", nullptr,
         "Use AI to fix grammar, spelling, and punctuation errors."},
        {"ai_translate", "AI Translate", text, "text/plain", nullptr,
         "Use AI to translate text to another language (defaults to Spanish)."},
        {"ai_rewrite", "AI Rewrite", text, "text/plain", nullptr,
         "Use AI to rewrite text in a clearer, more professional style."},
        {"ai_explain", "AI Explain", text, "text/plain", nullptr,
         "Use AI to explain complex text in simple, easy-to-understand terms."},
        {"script_transform", "Script Transform", text, "text/plain", nullptr,
         "Execute custom scripts to transform clipboard content"},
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
        EXPECT_EQ(rows[i].description, expected[i].description);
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

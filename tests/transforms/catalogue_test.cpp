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

TEST(Catalogue, RegistersEveryBuiltTransformInCatalogueOrder) {
    TransformRegistry registry;
    registry.register_builtins();
    auto listed = registry.list();
    const auto& rows = builtin_descriptors();
    // The listed rows are the catalogue's, in its order (rows not part of this build are absent).
    std::size_t next = 0;
    for (const auto& info : listed) {
        while (next < rows.size() && rows[next].id != info.id) ++next;
        ASSERT_LT(next, rows.size()) << info.id << " out of order";
        EXPECT_EQ(info, rows[next]);
    }
    EXPECT_EQ(registry.count(), listed.size());
    auto again = build_builtin_catalog();
    EXPECT_EQ(again.size(), listed.size());
}

#include "transforms/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "hotkeys/combo.h"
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
        EXPECT_FALSE(row.name.empty() || row.description.empty() || row.output_type.empty());
        // A transform none of whose inputs the clipboard can hold could never run.
        EXPECT_TRUE(std::ranges::any_of(row.input_types, [](const std::string& mime) {
            return ContentType::from_mime(mime).kind != ContentType::Kind::Unknown;
        })) << "no input the clipboard holds";
        // The desktop's own keys stay with the desktop: such a default starts unbound.
        if (row.hotkey) {
            auto combo = varnel::hotkeys::parse_hotkey(*row.hotkey);
            ASSERT_TRUE(combo) << *row.hotkey;
            for (const char* own : {"Ctrl+Shift+C", "Ctrl+Shift+V", "Ctrl+Shift+P", "Ctrl+Shift+Q"}) {
                EXPECT_NE(*combo, *varnel::hotkeys::parse_hotkey(own)) << *row.hotkey;
            }
        }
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

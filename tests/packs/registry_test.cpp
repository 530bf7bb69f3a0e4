/*
 * Tests the registry that answers lookups by pack id and by transform id once a manifest is
 * loaded. Some tests call load, which takes the external or the built-in manifest, and check its
 * log messages as well as its answers; others pass a hand-made config to load_config to fix
 * sorting, ownership and duplicates. Before a load the registry is empty and lookups find nothing.
 * The last test runs readers and loads at the same time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/log_capture.h"
#include "common/temp_config.h"
#include "packs/manifest.h"
#include "packs/registry.h"

using namespace varnel::packs;
using varnel::testing::LogCapture;
using varnel::testing::TempConfigHome;

namespace {

PackManifest pack(std::string id, std::uint32_t order, std::vector<std::string> transforms,
                  std::vector<PackTransformInfo> details = {}) {
    PackManifest p;
    p.id = std::move(id);
    // Reads p.id and not the parameter, which has been moved from by now.
    p.name = p.id + " name";
    p.description = "d";
    p.order = order;
    p.transforms = std::move(transforms);
    p.transform_details = std::move(details);
    return p;
}

std::vector<std::string> ids_of(const std::vector<PackManifest>& packs) {
    std::vector<std::string> ids;
    for (const auto& p : packs) ids.push_back(p.id);
    return ids;
}

}  // namespace

TEST(PackRegistry, LoadsTheBuiltInManifestQuietly) {
    TempConfigHome home;
    // Must exist before the load to catch its messages. The list is compared whole, so a second
    // message from the registry would fail the test too.
    LogCapture logs;
    PackRegistry registry;
    ASSERT_TRUE(registry.load());
    EXPECT_EQ(logs.messages("varnel::packs::registry"),
              std::vector<std::string>{"Loaded 12 packs with 56 transform mappings"});
    EXPECT_TRUE(logs.messages("varnel::packs::manifest").empty());

    EXPECT_TRUE(registry.is_transform_coming_soon("excel_to_csv"));
    EXPECT_FALSE(registry.is_transform_coming_soon("csv_to_json"));
    EXPECT_FALSE(registry.is_transform_coming_soon("csv_to_markdown"));
    EXPECT_FALSE(registry.is_transform_coming_soon("json_to_php"));
    auto info = registry.get_pack_info("ai_pro");
    ASSERT_TRUE(info);
    // Compares the exact text, so key order and compact spacing count. The transform_count of 7 is
    // independent of the five features.
    EXPECT_EQ(to_json(*info).dump(),
              R"({"id":"ai_pro","name":"AI Productivity Pack","description":"AI-powered text transformations",)"
              R"("features":["AI Summarize","AI Rewrite","AI Translate","AI Explain","AI Grammar Fix"],)"
              R"("transform_count":7,"coming_soon":false,"icon":"sparkles","color":"#F59E0B"})");
    EXPECT_EQ(ids_of(registry.get_all_packs()).back(), "enterprise");
    EXPECT_EQ(registry.get_all_pack_info().size(), 12u);
    EXPECT_FALSE(registry.get_pack("AI_PRO"));
    EXPECT_EQ(registry.get_pack_for_transform("csv_to_sql")->id, "data_pro");
}

TEST(PackRegistry, UsesAValidExternalFileAndIgnoresABrokenOneSilently) {
    TempConfigHome home;
    {
        // An empty list is a valid manifest: it replaces the built-in packs instead of falling
        // back to them, so excel_to_csv is no longer marked as soon.
        home.write("packs.json", R"({"packs": []})");
        LogCapture logs;
        PackRegistry registry;
        ASSERT_TRUE(registry.load());
        EXPECT_EQ(logs.messages("varnel::packs::manifest"), std::vector<std::string>{"Loaded packs from external file"});
        EXPECT_EQ(logs.messages("varnel::packs::registry"),
                  std::vector<std::string>{"Loaded 0 packs with 0 transform mappings"});
        EXPECT_TRUE(registry.get_all_pack_info().empty());
        EXPECT_FALSE(registry.is_transform_coming_soon("excel_to_csv"));
    }
    for (std::string broken : {"{\"packs\": [", R"({"packs": [{"name": "n", "description": "d"}]})",
                               R"({"packs": [{"id": "i", "name": "n", "description": "d", "order": -1}]})"}) {
        home.write("packs.json", broken);
        LogCapture logs;
        PackRegistry registry;
        ASSERT_TRUE(registry.load());
        EXPECT_EQ(registry.get_all_packs().size(), 12u) << broken;
        EXPECT_TRUE(logs.messages("varnel::packs::manifest").empty());
        // A record at Warn itself already fails; the fallback must be visible only in the packs it
        // gives.
        for (const auto& r : logs.records()) EXPECT_GT(r.level, varnel::log::Level::Warn) << r.message;
    }
}

TEST(PackRegistry, SortsByOrderWhileTheLaterPackInTheManifestOwnsAnId) {
    PackRegistry registry;
    EXPECT_TRUE(registry.get_all_packs().empty());  // empty until loaded
    EXPECT_FALSE(registry.get_pack_for_transform("t"));
    PacksConfig config;
    config.packs = {pack("first", 5, {"t", "u", "u"}, {{"t", false, {}}}),
                    pack("second", 1, {"t"}, {{"t", true, "2.0"}}),
                    pack("third", 5, {"v"}),
                    pack("second", 7, {"w"})};
    registry.load_config(config);
    // "first" and "third" both have order 5 and keep their manifest order, so the sort must be
    // stable.
    EXPECT_EQ(ids_of(registry.get_all_packs()), (std::vector<std::string>{"second", "first", "third", "second"}));
    // Both "first" and "second" list "t". The later one in the manifest, with order 1, owns it,
    // although sorting puts it ahead of "first". Its own detail entry then decides the flag, so
    // the answer below is true where "first" says false.
    EXPECT_EQ(registry.get_pack_for_transform("t")->order, 1u);
    EXPECT_TRUE(registry.is_transform_coming_soon("t"));
    // Two packs share an id: lookups answer the first in sorted order, also for the
    // transforms of the other one.
    EXPECT_EQ(registry.get_pack("second")->order, 1u);
    EXPECT_EQ(registry.get_pack_for_transform("w")->order, 1u);
    EXPECT_EQ(registry.get_pack_info("first")->transform_count, 3u);  // the repeat counts
    auto info = registry.get_pack_info("third");
    // Unset values are written out, as null or an empty array, and not left out.
    EXPECT_EQ(to_json(*info).dump(),
              R"({"id":"third","name":"third name","description":"d","features":[],"transform_count":1,)"
              R"("coming_soon":false,"icon":null,"color":null})");
}

TEST(PackRegistry, ReadersAndALoadNeverDeadlock) {
    LogCapture quiet("warn");
    PackRegistry registry;
    PacksConfig config;
    for (int i = 0; i < 20; ++i) config.packs.push_back(pack("p" + std::to_string(i), i % 3, {"t" + std::to_string(i)}));
    // Loads once before the readers start, as a lookup in an empty registry would fail their first
    // check.
    registry.load_config(config);
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            while (!stop) {
                // Every load installs the same packs, so "t7" must lead to "p7" at any moment; a
                // load that let readers see a half-filled registry could fail here. ASSERT_TRUE
                // returns only from this lambda, so it ends one reader and not the test.
                auto p = registry.get_pack_for_transform("t7");
                ASSERT_TRUE(p);
                EXPECT_EQ(p->id, "p7");
                registry.get_all_pack_info();
            }
        });
    }
    for (int i = 0; i < 300; ++i) registry.load_config(config);
    // The readers loop until this is set, so it must come before the joins. A deadlock shows as a
    // test that hangs in a load or a join, not as a failed check.
    stop = true;
    for (auto& t : readers) t.join();
}

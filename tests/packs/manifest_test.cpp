/*
 * Pins down how pack manifests are read, from JSON text to the pack list the program uses. Inline
 * texts fix the defaults, the strictness and the wording of errors; a hand-built pack fixes the
 * rules for merging ids and reading the soon flag. The built-in manifest is then checked against
 * exact totals and against the builtin transforms, so a change to either side may need new numbers
 * here. The last test puts files in a temporary config home to show when an external manifest
 * takes over and when the built-in one returns.
 */
#include <gtest/gtest.h>

#include <set>

#include "common/temp_config.h"
#include "formats/json_reader.h"
#include "packs/manifest.h"
#include "transforms/catalogue.h"

using namespace varnel::packs;
using varnel::formats::json_error_text;

namespace {

std::string read_error(const std::string& text) {
    auto config = read_packs_config(text);
    return config ? "ok" : json_error_text(config.error());
}

// The fields go after the three required keys, so they must be empty or start with a comma. An
// empty string gives a valid pack, which leaves the added text as the cause of an error.
std::string pack_json(const std::string& fields) {
    return R"({"packs": [{"id": "p", "name": "P", "description": "d")" + fields + "}]}";
}

}  // namespace

TEST(PackManifest, ReadsDefaultsAndSkipsUnknownKeys) {
    // Unknown keys are skipped even when repeated or nested, while a repeated known key is an
    // error in the next test. A null icon counts as absent.
    auto config = read_packs_config(R"({"x": 1, "packs": [{"id": "p", "name": "P", "description": "d",
        "extra": {"n": [1, 2]}, "extra": null, "icon": null,
        "transform_details": [{"transform_id": "t", "more": true, "more": 1}]}], "x": 2})");
    ASSERT_TRUE(config) << json_error_text(config.error());
    ASSERT_EQ(config->packs.size(), 1u);
    const auto& p = config->packs[0];
    EXPECT_EQ(p.version, "1.0.0");
    EXPECT_TRUE(p.features.empty());
    EXPECT_TRUE(p.transforms.empty());
    EXPECT_FALSE(p.coming_soon);
    EXPECT_EQ(p.order, 0u);
    EXPECT_FALSE(p.icon);
    EXPECT_FALSE(p.color);
    EXPECT_EQ(p.transform_details, (std::vector<PackTransformInfo>{{"t", false, std::nullopt}}));
    EXPECT_TRUE(read_packs_config(R"({"packs": []})")->packs.empty());
}

TEST(PackManifest, RefusesWhatTheRulesForbid) {
    struct Case {
        std::string text;
        std::string error_start;
    };
    // The order must be an integer from 0 to 4294967295: 1.0 is refused for its notation although
    // its value is whole, and 4294967296 is one too many. Null is refused for a required name,
    // unlike for the optional icon. Text after the closing brace is an error even if it is valid
    // JSON by itself.
    const Case cases[] = {
        {"{}", "missing field `packs`"},
        {R"({"packs": [{"description": "d"}]})", "missing field `id`"},
        {pack_json(R"(, "order": -1)"), "invalid value: integer -1"},
        {pack_json(R"(, "order": 4294967296)"), "invalid value: integer 4294967296"},
        {pack_json(R"(, "order": 1.5)"), "invalid type: floating-point number 1.5"},
        {pack_json(R"(, "order": 1.0)"), "invalid type: floating-point number 1.0"},
        {R"({"packs": [{"id": "p", "name": null, "description": "d"}]})", "invalid type: null, expected a string"},
        {pack_json(R"(, "id": "q")"), "duplicate field `id`"},
        {pack_json("") + " {}", "trailing characters"},
        {pack_json("") + " x", "trailing characters"},
        {"\xEF\xBB\xBF" + pack_json(""), "byte-order mark"},
        {R"({"packs": [5]})", "invalid type: integer 5, expected struct PackManifest"},
        {R"({"packs": [["p", "P", "d"]]})", "invalid type: array, expected struct PackManifest"},
        {"[]", "invalid type: array, expected struct PacksConfig"},
        {pack_json(R"(, "transform_details": [1])"), "invalid type: integer 1, expected struct PackTransformInfo"},
    };
    for (const auto& c : cases) {
        std::string error = read_error(c.text);
        EXPECT_TRUE(error.starts_with(c.error_start)) << c.text << "\n" << error;
        // The position is looked for separately because its numbers differ from case to case.
        EXPECT_NE(error.find(" at line "), std::string::npos) << error;
    }
    EXPECT_EQ(read_error(pack_json(R"(, "order": 4294967295)")), "ok");
}

TEST(PackManifest, DerivedOperations) {
    PackManifest pack;
    pack.transforms = {"a", "b", "a"};
    pack.transform_details = {{"c", false, {}}, {"b", true, {}}, {"c", true, {}}, {"x", true, {}}, {"x", false, {}}};
    pack.coming_soon = true;
    // The listed transforms come first, with the repeated "a" kept. Ids from the details follow
    // only if not seen yet: "b" is already listed, and the second "c" and "x" add nothing.
    auto ids = pack.all_transform_ids();
    EXPECT_EQ(ids, (std::vector<std::string_view>{"a", "b", "a", "c", "x"}));
    EXPECT_TRUE(pack.transform_coming_soon("x"));   // the first entry decides
    EXPECT_FALSE(pack.transform_coming_soon("c"));
    EXPECT_FALSE(pack.transform_coming_soon("a"));  // no entry; the pack's own flag plays no part
}

TEST(PackManifest, BuiltInManifestHoldsTheTwelvePacks) {
    auto config = load_embedded_packs();
    ASSERT_TRUE(config) << config.error().display();
    const auto& packs = config->packs;
    ASSERT_EQ(packs.size(), 12u);
    std::vector<std::size_t> counts;
    std::set<std::string> ids;
    std::size_t total = 0, soon = 0;
    for (const auto& p : packs) {
        EXPECT_EQ(p.version, "1.0.0");
        EXPECT_FALSE(p.coming_soon);
        counts.push_back(p.all_transform_ids().size());
        // Equal sizes mean that the details name no id that the pack's transforms lack.
        EXPECT_EQ(p.all_transform_ids().size(), p.transforms.size()) << p.id;
        for (auto id : p.all_transform_ids()) {
            ids.insert(std::string(id));
            ++total;
            if (p.transform_coming_soon(id)) ++soon;
        }
    }
    // In manifest order, not sorted by the order field; the counts add up to the 56 checked below.
    EXPECT_EQ(counts, (std::vector<std::size_t>{8, 5, 5, 4, 7, 4, 4, 4, 4, 4, 5, 2}));
    EXPECT_EQ(ids.size(), 56u);
    EXPECT_EQ(total, 56u);  // no id belongs to two packs
    EXPECT_EQ(soon, 27u);
    EXPECT_EQ(packs[6].description, "Meetings, slides, email - cleaned automatically");
    EXPECT_EQ(packs[11].order, 100u);
    EXPECT_EQ(packs[11].color, "#1F2937");

    std::set<std::string> outside;
    for (const auto& info : varnel::transforms::builtin_descriptors()) {
        // Collects builtins that belong to no pack. The set is compared whole, so a new builtin
        // must either join a pack or be added to the list below.
        if (!ids.contains(info.id)) outside.insert(info.id);
        for (const auto& p : packs) {
            if (p.transform_coming_soon(info.id)) ADD_FAILURE() << info.id << " is a builtin marked soon";
        }
    }
    EXPECT_EQ(outside, (std::set<std::string>{"json_to_php", "json_to_csharp", "base64_encode_text",
                                               "base64_decode_text", "escape_string", "unescape_string",
                                               "text_to_qr", "qr_to_text"}));
}

TEST(PackManifest, ExternalCopyReplacesTheBuiltInOne) {
    varnel::testing::TempConfigHome home;
    EXPECT_EQ(load_packs_config()->packs.size(), 12u);  // no folder at all
    home.write("packs.json", R"({"packs": [{"id": "mine", "name": "M", "description": "d"}]})");
    auto config = load_packs_config();
    ASSERT_EQ(config->packs.size(), 1u);
    EXPECT_EQ(config->packs[0].id, "mine");
    // Anything unusable falls back to the built-in manifest.
    for (std::string bad : {"{", R"({"packs": [{"name": "x", "description": "d"}]})", "\xEF\xBB\xBF{\"packs\": []}",
                            "{\"packs\": [], \"note\": \"\xFF\"}"}) {
        // The last text has a byte that is not UTF-8 inside an unknown key, so even skipped values
        // must be well formed for the file to count.
        home.write("packs.json", bad);
        EXPECT_EQ(load_packs_config()->packs.size(), 12u) << bad;
    }
    // The file has to go first, since a directory cannot be created under a name that is taken.
    // The path then exists but cannot be read as a file, which must also lead to the built-in
    // manifest.
    std::filesystem::remove(home.config_dir() / "packs.json");
    std::filesystem::create_directory(home.config_dir() / "packs.json");
    EXPECT_EQ(load_packs_config()->packs.size(), 12u);
}

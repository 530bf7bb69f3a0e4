// Start-up of the application state on temporary configuration folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app_core/app_core.h"
#include "common/log_capture.h"
#include "core_fixture.h"
#include "hotkeys/combo.h"
#include "packs/manifest.h"

namespace fs = std::filesystem;
using namespace varnel;
using namespace varnel::testing;
using app_core::AppCore;

namespace {

// Log target of the core's own messages. The plugin and pack registries log under targets of their
// own, so comparing the lines of this one leaves theirs out.
constexpr std::string_view kCore = "varnel::app_core";

// Dereferences the parse result without a check, so it fits texts known to parse, such as the
// catalogue defaults. A text like "Ctrl+Shift", which names no key, must not be passed.
std::string display_form(const std::string& hotkey) { return hotkeys::parse_hotkey(hotkey)->to_display_string(); }

// Index of the first record whose message starts with `prefix`, or -1.
long index_of(const std::vector<log::Record>& records, std::string_view prefix) {
    auto it = std::find_if(records.begin(), records.end(),
                           [&](const log::Record& r) { return r.message.starts_with(prefix); });
    return it == records.end() ? -1 : static_cast<long>(it - records.begin());
}

// Keeps the order of `infos`, so comparing the result with a list of ids also checks the
// registration order.
std::vector<std::string> ids(const std::vector<transforms::TransformInfo>& infos) {
    std::vector<std::string> out;
    for (const auto& info : infos) out.push_back(info.id);
    return out;
}

}  // namespace

TEST(AppCoreStartup, FirstStartCreatesDefaultsAndBindsCatalogueHotkeys) {
    TempConfigHome home;
    // The capture has to exist before the core starts, or the start-up messages checked below
    // would be missed. The temporary home comes first for a like reason: start-up looks for its
    // files there.
    LogCapture logs("debug");
    StartedCore core;
    ASSERT_TRUE(core);

    // The written file must equal the text of a default AppConfig byte for byte, not merely parse
    // to the same values.
    EXPECT_EQ(read_file(home.config_dir() / "config.json"), config::config_file_text(config::AppConfig{}));
    EXPECT_TRUE(fs::is_directory(home.config_dir() / "plugins"));

    // Every builtin of the catalogue that this build has, in catalogue order.
    std::vector<std::string> expected_ids;
    // The expectation is filtered through the registry itself, so a builtin absent from this build
    // does not fail the test. What remains under test is the order and that nothing else is
    // registered.
    for (const auto& info : transforms::builtin_descriptors()) {
        if (core->transform_registry->get(info.id)) expected_ids.push_back(info.id);
    }
    EXPECT_EQ(ids(core->transform_registry->list()), expected_ids);
    // An empty registry would give two empty lists and pass the comparison above; this floor rules
    // that out.
    ASSERT_GT(expected_ids.size(), 20u);

    const auto defaults = registered_defaults(*core->transform_registry);
    ASSERT_FALSE(defaults.empty());
    std::vector<std::string> expected_lines = {"Loaded packs configuration", "AI service initialized (configured: false)"};
    for (const auto& info : defaults) {
        // The message shows the hotkey as the catalogue writes it, while the manager and the
        // descriptor hold its display form.
        expected_lines.push_back("Registered default hotkey " + *info.hotkey + " for " + info.id);
        EXPECT_EQ(core->hotkey_manager->hotkey_for(info.id), display_form(*info.hotkey)) << info.id;
        // The descriptors carry the bindings in force.
        EXPECT_EQ(descriptor_hotkey(*core->transform_registry, info.id), display_form(*info.hotkey));
    }
    // The whole list is compared, so any further message from the core, such as a default that
    // could not be registered because of a conflict, fails the test as well.
    EXPECT_EQ(logs.messages(std::string(kCore)), expected_lines);
    EXPECT_EQ(core->hotkey_manager->bindings().size(), defaults.size());

    // The steps in their order: configuration, packs, AI, plugins, hotkeys.
    auto records = logs.records();
    std::vector<long> order = {index_of(records, "No config file found, creating defaults"),
                               index_of(records, "Loaded " + std::to_string(packs::load_embedded_packs()->packs.size()) +
                                                     " packs with "),
                               index_of(records, "Loaded packs configuration"),
                               index_of(records, "AI service initialized"),
                               index_of(records, "Plugins directory does not exist, creating: "),
                               index_of(records, "Registered default hotkey ")};
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << ::testing::PrintToString(order);
    // Being sorted is not enough: a missing first message gives for example {-1, 3, 5}, which is
    // still in order. Counting the -1 entries catches it.
    EXPECT_EQ(std::count(order.begin(), order.end(), -1), 0) << ::testing::PrintToString(order);

    // The AI service is published without a client; nothing is in the last-result slot.
    auto service = core.holder.get();
    ASSERT_TRUE(service);
    EXPECT_FALSE(service->read()->has_client());
    EXPECT_EQ(service->read()->model(), "gpt-4o-mini");
    // With AI off in the default configuration, start-up must not ask the credential store for a
    // key at all.
    EXPECT_TRUE(core.keys.reads().empty());
    EXPECT_EQ(core->get_last_result(), std::nullopt);
}

TEST(AppCoreStartup, SavedEntriesSetFlagsAndHotkeysAndTheFileIsNotWritten) {
    TempConfigHome home;
    // Each entry takes a different path through start-up. `text_to_qr` is written as an array,
    // whose elements are taken in field order: enabled is false, hotkey is Ctrl+Alt+Q.
    // `gone_transform` names nothing in the registry.
    const std::string text = R"({
  "version": 1,
  "transforms": {
    "json_to_yaml": {"enabled": false, "hotkey": null},
    "json_to_toml": {"enabled": true, "hotkey": "ctrl+shift+t"},
    "qr_to_text": {"enabled": true, "hotkey": "control+alt+6"},
    "json_to_php": {"enabled": true, "hotkey": "Ctrl+Shift+6"},
    "csv_to_json": {"enabled": true, "hotkey": "Ctrl+Shift"},
    "custom_api": {"enabled": true, "hotkey": null},
    "text_to_qr": [false, "Ctrl+Alt+Q"],
    "gone_transform": {"enabled": false, "hotkey": "Ctrl+Alt+Z"}
  }
})";
    home.write("config.json", text);
    LogCapture logs("debug");
    StartedCore core;
    ASSERT_TRUE(core);
    auto& registry = *core->transform_registry;
    auto& hotkeys = *core->hotkey_manager;

    // A saved null hotkey is no hotkey, also where the catalogue has a default.
    EXPECT_FALSE(registry.descriptor("json_to_yaml")->enabled);
    // The catalogue default here is Ctrl+Alt+Y. An entry with null overrides it, whereas a
    // transform without an entry, such as `base64_encode_text`, gets its default.
    EXPECT_EQ(hotkeys.hotkey_for("json_to_yaml"), std::nullopt);
    EXPECT_EQ(descriptor_hotkey(registry, "json_to_yaml"), std::nullopt);
    // Saved texts are registered as written, kept in display form.
    EXPECT_EQ(hotkeys.hotkey_for("json_to_toml"), "Ctrl+Shift+T");
    EXPECT_EQ(descriptor_hotkey(registry, "json_to_toml"), "Ctrl+Shift+T");
    // Catalogue-disabled custom_api follows its saved entry.
    EXPECT_TRUE(registry.descriptor("custom_api")->enabled);
    EXPECT_EQ(hotkeys.hotkey_for("custom_api"), std::nullopt);
    EXPECT_FALSE(registry.descriptor("text_to_qr")->enabled);
    EXPECT_EQ(hotkeys.hotkey_for("text_to_qr"), "Ctrl+Alt+Q");
    // Conflicts: the earlier transform in registration order keeps the hotkey.
    EXPECT_EQ(hotkeys.hotkey_for("base64_encode_text"), "Ctrl+Alt+6");
    // The saved "control+alt+6" parses to Ctrl+Alt+6, which `base64_encode_text` already holds by
    // default. The loser gets no binding, and its descriptor shows none either.
    EXPECT_EQ(hotkeys.hotkey_for("qr_to_text"), std::nullopt);
    EXPECT_EQ(descriptor_hotkey(registry, "qr_to_text"), std::nullopt);
    // Here the saved hotkey wins over a default, but by position and not because it was saved:
    // `json_to_php` is registered before `base64_decode_text`, whose default is the same
    // Ctrl+Shift+6.
    EXPECT_EQ(hotkeys.hotkey_for("json_to_php"), "Ctrl+Shift+6");
    EXPECT_EQ(hotkeys.hotkey_for("base64_decode_text"), std::nullopt);
    EXPECT_EQ(descriptor_hotkey(registry, "base64_decode_text"), std::nullopt);
    // "Ctrl+Shift" holds modifiers without a key and does not parse. Start-up goes on, leaves the
    // transform unbound and logs the reason.
    EXPECT_EQ(hotkeys.hotkey_for("csv_to_json"), std::nullopt);
    EXPECT_FALSE(registry.get("gone_transform"));

    auto lines = logs.messages(std::string(kCore));
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    // The success message repeats the text as saved, in lower case here, while a conflict message
    // names the display form.
    EXPECT_TRUE(has("Registered hotkey ctrl+shift+t for json_to_toml (from config)"));
    EXPECT_TRUE(has("Registered hotkey Ctrl+Shift+6 for json_to_php (from config)"));
    EXPECT_TRUE(has("Could not register saved hotkey for qr_to_text: Hotkey conflict: Ctrl+Alt+6 is already bound to "
                    "base64_encode_text"));
    EXPECT_TRUE(has("Could not register default hotkey for base64_decode_text: Hotkey conflict: Ctrl+Shift+6 is "
                    "already bound to json_to_php"));
    EXPECT_TRUE(has("Could not register saved hotkey for csv_to_json: Hotkey error: No key specified"));
    // Neither an entry for an unknown transform nor a saved null hotkey is worth a message, so no
    // line of the core may mention them.
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("gone_transform"), std::string::npos) << line;
        EXPECT_EQ(line.find("for json_to_yaml"), std::string::npos) << line;
    }
    // An existing file is only read: same bytes, the unknown entry kept.
    EXPECT_EQ(read_file(home.config_dir() / "config.json"), text);
    EXPECT_FALSE(logs.contains("No config file found"));
}

// Reading the configuration is the first step, and an error there ends `create` instead of falling
// back on defaults. The test calls `create` itself because it needs the returned error.
TEST(AppCoreStartup, ABrokenConfigurationStopsStartUpAndIsKept) {
    struct Case {
        const char* name;
        std::string content;
        AppError::Kind kind;
        // Compared as a prefix, which leaves the parser's wording and position free. The
        // duplicated-field case gives a longer prefix to pin the field name too.
        const char* display_prefix;
    };
    // An empty file does not count as a missing one: it is a JSON error, and no defaults are
    // written over it. The bytes ff fe cannot occur in UTF-8, and that failure is reported as an
    // IO error, not a JSON one.
    const std::vector<Case> cases = {
        {"empty", "", AppError::Kind::Json, "JSON error: "},
        {"not JSON", "transforms = 1", AppError::Kind::Json, "JSON error: "},
        {"truncated", R"({"version": 1, "global": {"auto_paste": tr)", AppError::Kind::Json, "JSON error: "},
        {"duplicated field", R"({"global": {"auto_paste": true, "auto_paste": false}})", AppError::Kind::Json,
         "JSON error: duplicate field `auto_paste`"},
        {"not UTF-8", "{\"version\": 1, \"x\": \"\xff\xfe\"}", AppError::Kind::Io, "IO error: "},
        {"wrong type", R"({"transforms": {"a": {"enabled": "yes"}}})", AppError::Kind::Json, "JSON error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempConfigHome home;
        auto path = home.write("config.json", c.content);
        // The key store and the holder are declared before `created`, so they are destroyed after
        // the core that was started with them.
        FakeKeyStore keys;
        ai::AiServiceHolder holder;
        auto created = AppCore::create(keys.services(holder));
        // Must be an assertion that stops the test, since reading the error below needs a failed
        // result.
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error().kind(), c.kind) << created.error().display();
        EXPECT_TRUE(created.error().display().starts_with(c.display_prefix)) << created.error().display();
        EXPECT_EQ(read_file(path), c.content);
        EXPECT_FALSE(holder.get());  // nothing after the configuration step ran
        EXPECT_FALSE(fs::exists(home.config_dir() / "plugins"));
    }
}

// Two IO failures at the configuration step, one on reading and one on saving the defaults. In
// both, what stood in the way must still be there afterwards.
TEST(AppCoreStartup, UnreadableOrUnwritableConfigurationPlaces) {
    {
        // A folder where config.json should be cannot be read.
        TempConfigHome home;
        fs::create_directories(home.config_dir() / "config.json");
        FakeKeyStore keys;
        ai::AiServiceHolder holder;
        auto created = AppCore::create(keys.services(holder));
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error().kind(), AppError::Kind::Io) << created.error().display();
        EXPECT_TRUE(fs::is_directory(home.config_dir() / "config.json"));
    }
    {
        // The configuration folder's place taken by a file: the defaults cannot be saved.
        TempConfigHome home;
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before `create` runs.
        std::ofstream(home.config_dir()) << "a file";
        FakeKeyStore keys;
        ai::AiServiceHolder holder;
        auto created = AppCore::create(keys.services(holder));
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error().kind(), AppError::Kind::Io) << created.error().display();
        EXPECT_EQ(read_file(home.config_dir()), "a file");
    }
}

// Three results are checked apart from each other: whether the store was asked, whether the
// service got a client, and what the log calls configured. The last follows the configuration
// alone, so it can be true without a client.
TEST(AppCoreStartup, AiServiceGetsAClientOnlyFromAStoredOpenAiKey) {
    struct Case {
        const char* name;
        std::string ai;  // the "ai" record of config.json
        std::optional<std::string> openai_key;
        // When set, reading a key fails with this text even though the key is stored.
        std::optional<std::string> read_failure;
        // False means that the store must not be asked at all, which the last three cases check
        // with a key present that could have been read.
        bool expect_read;
        bool expect_client;
        // Needs AI enabled, a default provider and a flagged key. A flag whose key is missing,
        // empty or unreadable still counts: the case "flagged, no key stored" expects true here
        // and no client.
        bool configured;
    };
    const std::string flagged_anthropic =
        R"({"enabled": true, "default_provider": "anthropic", "providers": {"anthropic": {"api_key_set": true}}})";
    const std::string flagged_openai =
        R"({"enabled": true, "default_provider": "openai", "providers": {"openai": {"api_key_set": true}}})";
    const std::vector<Case> cases = {
        // Whichever provider is the default, the OpenAI key is the one read.
        {"default anthropic, openai key stored", flagged_anthropic, "sk-openai", std::nullopt, true, true, true},
        {"default openai, key stored", flagged_openai, "sk-openai", std::nullopt, true, true, true},
        {"flagged, no key stored", flagged_anthropic, std::nullopt, std::nullopt, true, false, true},
        {"flagged, empty key", flagged_openai, "", std::nullopt, true, false, true},
        {"flagged, store fails", flagged_openai, "sk-openai", "the bus is gone", true, false, true},
        {"AI off, keys stored", R"({"enabled": false, "default_provider": "openai",
                                    "providers": {"openai": {"api_key_set": true}}})",
         "sk-openai", std::nullopt, false, false, false},
        {"AI on, no key flagged", R"({"enabled": true, "default_provider": "openai",
                                      "providers": {"openai": {"api_key_set": false}}})",
         "sk-openai", std::nullopt, false, false, false},
        {"AI on, no default provider", R"({"enabled": true, "providers": {"openai": {"api_key_set": true}}})",
         "sk-openai", std::nullopt, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempConfigHome home;
        home.write("config.json", R"({"ai": )" + c.ai + "}");
        FakeKeyStore keys;
        // No key and an empty key are different cases: nullopt puts nothing in the store, while ""
        // is stored as an empty text. Neither leads to a client.
        if (c.openai_key) keys.put("openai", *c.openai_key);
        // Stored in every case, so that a read of the default provider's key could succeed and
        // would show up in the list of reads.
        keys.put("anthropic", "sk-anthropic");
        keys.state().get_failure = c.read_failure;
        ai::AiServiceHolder holder;
        LogCapture logs;
        auto created = AppCore::create(keys.services(holder));
        ASSERT_TRUE(created) << created.error().display();

        // Comparing the whole list also excludes a second read of the same key and a read for
        // another provider.
        EXPECT_EQ(keys.reads(), c.expect_read ? std::vector<std::string>{"openai"} : std::vector<std::string>{});
        // A service is published in every case, even when AI is off or the key could not be read;
        // what varies is its client.
        ASSERT_TRUE(holder.get());
        EXPECT_EQ(holder.get()->read()->has_client(), c.expect_client);
        auto lines = logs.messages(std::string(kCore));
        std::string ai_line = std::string("AI service initialized (configured: ") + (c.configured ? "true" : "false") + ")";
        EXPECT_NE(std::find(lines.begin(), lines.end(), ai_line), lines.end());
        // The store's failure arrives wrapped twice, as a keychain error inside a config error. It
        // is logged and start-up still succeeds.
        bool warned = std::find(lines.begin(), lines.end(),
                                "Failed to load OpenAI API key from keychain: Config error: Keychain error: the bus is "
                                "gone") != lines.end();
        EXPECT_EQ(warned, c.read_failure.has_value());
        // Both test keys begin with "sk-", so this finds either of them in a captured message of
        // any target.
        for (const auto& r : logs.records()) EXPECT_EQ(r.message.find("sk-"), std::string::npos) << r.message;
    }
}

// Start-up succeeds although the holder is already filled, and the service set here stays in place
// instead of the one start-up would publish.
TEST(AppCoreStartup, AFilledAiHolderKeepsItsFirstService) {
    TempConfigHome home;
    FakeKeyStore keys;
    ai::AiServiceHolder holder;
    auto first = ai::make_shared_service("first-model");
    ASSERT_TRUE(holder.set(first));
    auto created = AppCore::create(keys.services(holder));
    ASSERT_TRUE(created) << created.error().display();
    EXPECT_EQ(holder.get(), first);
}

TEST(AppCoreStartup, DefaultServicesPublishInTheProcessWideHolder) {
    TempConfigHome home;  // AI is off, so the credential store is never asked
    auto created = AppCore::create();
    ASSERT_TRUE(created) << created.error().display();
    // This holder is shared by the whole process. As a filled holder keeps its first service, a
    // test in the same process that published another model here earlier would break the check
    // below.
    auto service = ai::ai_service().get();
    ASSERT_TRUE(service);
    EXPECT_EQ(service->read()->model(), "gpt-4o-mini");
}

TEST(AppCoreStartup, PluginTransformsFollowTheBuiltinsAndTakeSavedState) {
    TempConfigHome home;
    fs::create_directories(home.config_dir() / "plugins");
    // The copy order, text before data, differs from the order expected below, which is
    // alphabetical: data-tools, mixed, text-tools. So the listing does not merely repeat the order
    // in which the folders were made.
    for (const char* name : {"text-tools", "data-tools", "broken-tools"}) {
        fs::copy(fs::path(VARNEL_TEST_FIXTURES) / "plugins" / name, home.config_dir() / "plugins" / name,
                 fs::copy_options::recursive);
    }
    // Native, then wasm, then native: only the first is registered.
    home.write("plugins/mixed/plugin.json", R"({"plugin": {"id": "mixed", "name": "Mixed"}, "transforms": [
        {"id": "lowercase", "name": "L", "input_types": ["text/plain"], "output_type": "text/plain"},
        {"id": "w", "name": "W", "input_types": ["text/plain"], "output_type": "text/plain", "runtime": "wasm"},
        {"id": "reverse", "name": "R", "input_types": ["text/plain"], "output_type": "text/plain"}]})");
    // Ctrl+Alt+U is free, but Ctrl+Alt+Y is the default of the builtin `json_to_yaml`, so the
    // second entry sets up a conflict.
    home.write("config.json", R"({"transforms": {
        "text-tools.uppercase": {"enabled": false, "hotkey": "Ctrl+Alt+U"},
        "text-tools.trim": {"enabled": true, "hotkey": "ctrl+alt+y"}}})");
    LogCapture logs;
    StartedCore core;
    ASSERT_TRUE(core);
    auto& registry = *core->transform_registry;

    auto listed = ids(registry.list());
    // Skips as many entries as the builtin catalogue has. This relies on the builtins being
    // registered first and on the list being at least that long.
    std::vector<std::string> plugin_ids(listed.begin() + static_cast<long>(transforms::build_builtin_catalog().size()),
                                        listed.end());
    // The plugin id and a dot prefix each id, which keeps `data-tools.json_to_yaml` apart from the
    // builtin. `mixed` adds one entry: the wasm transform ends its registration before `reverse`,
    // and `lowercase`, registered by then, stays.
    EXPECT_EQ(plugin_ids, (std::vector<std::string>{
                              "data-tools.json_to_yaml", "data-tools.yaml_to_json", "data-tools.json_to_toml",
                              "data-tools.csv_to_markdown", "data-tools.csv_to_sql", "mixed.lowercase",
                              "text-tools.uppercase", "text-tools.lowercase", "text-tools.reverse", "text-tools.trim",
                              "text-tools.base64_encode", "text-tools.base64_decode", "text-tools.html_to_jsx",
                              "text-tools.ai_summarize"}));
    // A plugin transform named like a builtin stands beside it.
    EXPECT_EQ(registry.get("json_to_yaml")->info().source, transforms::TransformSource::builtin());
    EXPECT_EQ(registry.get("data-tools.json_to_yaml")->info().source, transforms::TransformSource::plugin("data-tools"));

    // The plugin step logs as the plugin registry, not as the core.
    auto plugin_lines = logs.messages("varnel::plugins::registry");
    EXPECT_NE(std::find(plugin_lines.begin(), plugin_lines.end(),
                        "Failed to register transforms from plugin 'mixed': Plugin error: Unsupported runtime Wasm for "
                        "transform w"),
              plugin_lines.end());
    for (const auto& line : logs.messages(std::string(kCore))) EXPECT_EQ(line.find("plugin 'mixed'"), std::string::npos);
    EXPECT_TRUE(logs.contains("Failed to load plugin from "));  // broken-tools, by the plugin registry

    // Saved state applies to plugin transforms as to builtins; a plugin transform's
    // saved hotkey loses to a builtin default earlier in registration order.
    EXPECT_FALSE(registry.descriptor("text-tools.uppercase")->enabled);
    EXPECT_EQ(core->hotkey_manager->hotkey_for("text-tools.uppercase"), "Ctrl+Alt+U");
    EXPECT_EQ(core->hotkey_manager->hotkey_for("text-tools.trim"), std::nullopt);
    EXPECT_TRUE(logs.contains("Could not register saved hotkey for text-tools.trim: Hotkey conflict: Ctrl+Alt+Y is "
                              "already bound to json_to_yaml"));
    // Running a disabled transform is not a failed call: the outer result succeeds, and the
    // refusal is in its `error` text.
    auto upper = core->execute_transform("text-tools.uppercase", transforms::ClipboardContent::plain("abc"));
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->error, "Transform 'text-tools.uppercase' is disabled");
    // The transform registered before its plugin failed is fully usable, not just listed.
    auto lower = core->execute_transform("mixed.lowercase", transforms::ClipboardContent::plain("ABC"));
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->content->text, "abc");
}

TEST(AppCoreStartup, ExternalPacksFileReplacesTheBuiltInList) {
    TempConfigHome home;
    // `mine` stands first in the file but has order 2, so `ghosts` with order 1 must be listed
    // before it. `ghost_a` is named twice to tell counting entries from counting distinct
    // transforms.
    home.write("packs.json", R"({"packs": [
      {"id": "mine", "name": "Mine", "description": "d", "features": ["f"], "order": 2,
       "transforms": ["json_to_yaml", "not_registered"],
       "transform_details": [{"transform_id": "json_to_yaml", "coming_soon": true}]},
      {"id": "ghosts", "name": "Ghosts", "description": "", "order": 1, "icon": "ghost",
       "transforms": ["ghost_a", "ghost_b", "ghost_a"]}]})");
    LogCapture logs;
    StartedCore core;
    ASSERT_TRUE(core);
    EXPECT_TRUE(logs.contains("Loaded packs from external file"));
    // The five entries name four distinct transforms: json_to_yaml, not_registered, ghost_a and
    // ghost_b.
    EXPECT_EQ(logs.messages("varnel::packs::registry"),
              std::vector<std::string>{"Loaded 2 packs with 4 transform mappings"});

    auto packs = core->get_packs();
    ASSERT_EQ(packs.size(), 2u);
    EXPECT_EQ(packs[0].id, "ghosts");
    // Counts the entries as written, with the repeated `ghost_a` and without asking whether the
    // transforms are registered.
    EXPECT_EQ(packs[0].transform_count, 3u);
    EXPECT_EQ(packs[1].id, "mine");
    EXPECT_EQ(core->get_pack("mine"), packs[1]);
    // Pack ids are matched with regard to case.
    EXPECT_EQ(core->get_pack("Mine"), std::nullopt);
    EXPECT_TRUE(core->is_transform_coming_soon("json_to_yaml"));
    // Being in a pack is not enough: this one has no entry in `transform_details`, so the flag is
    // false.
    EXPECT_FALSE(core->is_transform_coming_soon("not_registered"));
    EXPECT_FALSE(core->is_transform_coming_soon("csv_to_json"));  // in no pack
}

TEST(AppCoreStartup, UnreadablePacksFileFallsBackToTheBuiltInOneSilently) {
    TempConfigHome home;
    // The text breaks off inside the array. Unlike a broken config.json, a broken packs file does
    // not stop start-up.
    home.write("packs.json", R"({"packs": [)");
    LogCapture logs;
    StartedCore core;
    ASSERT_TRUE(core);
    EXPECT_EQ(core->get_packs().size(), packs::load_embedded_packs()->packs.size());
    EXPECT_FALSE(logs.contains("Loaded packs from external file"));
    EXPECT_FALSE(logs.contains("Failed to load packs config"));
    // This message is logged whichever list was taken, so it does not tell the two apart; the
    // external-file message does.
    EXPECT_TRUE(logs.contains("Loaded packs configuration"));
}

// A binding saved in place of a catalogue default must not make the default's
// text look taken after a restart.
TEST(AppCoreStartup, SavedRebindingLeavesItsDefaultFreeAfterRestart) {
    TempConfigHome home;
    {
        // The inner block ends the first core before the second one starts, while `home` lives on,
        // so the second knows the change through the saved file alone.
        StartedCore core;
        ASSERT_TRUE(core);
        ASSERT_EQ(core->hotkey_manager->hotkey_for("json_to_yaml"), "Ctrl+Alt+Y");
        auto moved = core->set_transform_hotkey("json_to_yaml", "Ctrl+Shift+Y");
        ASSERT_TRUE(moved) << moved.error().display();
        // The call succeeded and the optional inside is empty, because no other transform had to
        // give up Ctrl+Shift+Y.
        EXPECT_EQ(*moved, std::nullopt);
    }
    StartedCore core;
    ASSERT_TRUE(core);
    EXPECT_EQ(core->hotkey_manager->hotkey_for("json_to_yaml"), "Ctrl+Shift+Y");
    // Ctrl+Alt+Y is the default that `json_to_yaml` gave up. Had the restart registered it beside
    // the saved hotkey, this call would report a holder.
    auto taken = core->set_transform_hotkey("csv_to_json", "Ctrl+Alt+Y");
    ASSERT_TRUE(taken) << taken.error().display();
    EXPECT_EQ(*taken, std::nullopt);  // nobody held it
    EXPECT_EQ(core->hotkey_manager->hotkey_for("csv_to_json"), "Ctrl+Alt+Y");
    EXPECT_EQ(core->hotkey_manager->hotkey_for("json_to_yaml"), "Ctrl+Shift+Y");
    // Both changes must be in the file, the one made before the restart and the one after it.
    auto saved = saved_config(home);
    EXPECT_EQ(saved.transforms.at("json_to_yaml").hotkey, "Ctrl+Shift+Y");
    EXPECT_EQ(saved.transforms.at("csv_to_json").hotkey, "Ctrl+Alt+Y");
}

// The operations of the application state that the hotkey pipeline and the commands call.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "app_core/app_core.h"
#include "common/log_capture.h"
#include "core_fixture.h"
#include "transforms/model_json.h"

namespace fs = std::filesystem;
using namespace varnel;
using namespace varnel::testing;
using transforms::ClipboardContent;
using transforms::TransformResult;

namespace {

// Drives the operations of AppCore and checks their effects in the returned value, the transform
// registry, the hotkey manager and config.json. Each test makes a TempConfigHome before its core,
// writes any start-up files in between, and then calls operations through StartedCore. To learn
// whether an operation saved, a test deletes config.json first and looks for it afterwards; to
// make saves fail, it puts a folder in the file's place. The last two tests call operations from
// several threads, one of them while a transform is held in the middle of its run.
constexpr std::string_view kCore = "varnel::app_core";

// A transform whose run answers what the test set; it counts its runs.
class Scripted : public transforms::TransformHandler {
public:
    // The id is moved into info_ before the name is built from it, so "t.gate" becomes "Scripted
    // t.gate". Text is the only input type, which lets ClipboardContent::plain pass the
    // compatibility check.
    Scripted(std::string id, Result<TransformResult> answer) : answer_(std::move(answer)) {
        info_.id = std::move(id);
        info_.name = "Scripted " + info_.id;
        info_.input_types = {"text/plain"};
        info_.output_type = "text/plain";
    }
    const transforms::TransformInfo& info() const override { return info_; }
    Result<TransformResult> execute(const ClipboardContent&) const override {
        // The count goes up before the answer is copied out, and the stored answer stays as it is,
        // so repeated runs give the same result.
        ++runs;
        return answer_;
    }
    // Mutable because execute is const, atomic because transforms can run on several threads at
    // once.
    mutable std::atomic<int> runs{0};

private:
    transforms::TransformInfo info_;
    Result<TransformResult> answer_;
};

// The reference points into the vector passed in. With a temporary, as in
// entry_of(core->list_transforms(), id).enabled, the field must be read within the same
// expression; to keep the reference, keep the vector in a variable first.
const transforms::TransformEntry& entry_of(const std::vector<transforms::TransformEntry>& entries, std::string_view id) {
    for (const auto& e : entries) {
        if (e.info.id == id) return e;
    }
    // ADD_FAILURE does not leave the function, so an unknown id still needs something that a
    // reference can point to. The static entry outlives the call.
    static const transforms::TransformEntry none;
    ADD_FAILURE() << "not listed: " << id;
    return none;
}

// Removes config.json so that a test can tell whether an operation wrote it.
void forget_file(const TempConfigHome& home) { fs::remove(home.config_dir() / "config.json"); }
// A folder named config.json also counts as existing, so this tells of a save only in tests that
// have not put one there.
bool file_written(const TempConfigHome& home) { return fs::exists(home.config_dir() / "config.json"); }

}  // namespace

// There are two levels of failure. An unknown id or an error from the transform is an error of the
// Result; a disabled transform or unsuitable content is a value with success false and a text.
// Callers have to look at both.
TEST(AppCoreOperations, ExecuteTransformChecksAndTexts) {
    TempConfigHome home;
    StartedCore core;
    ASSERT_TRUE(core);
    TransformResult no_error;  // failed, without a text
    ASSERT_TRUE(core->transform_registry->register_transform(std::make_unique<Scripted>("t.silent_fail", no_error)));
    ASSERT_TRUE(core->transform_registry->register_transform(
        std::make_unique<Scripted>("t.app_error", std::unexpected(AppError::network("down")))));
    // Made after start-up and registration, so that the exact list of messages compared at the end
    // holds nothing but the runs.
    LogCapture logs;

    auto missing = core->execute_transform("no_such", ClipboardContent::plain("x"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "Transform not found: no_such");

    // custom_api is created disabled and has no saved entry.
    auto disabled = core->execute_transform("custom_api", ClipboardContent::plain("x"));
    ASSERT_TRUE(disabled);
    EXPECT_FALSE(disabled->success);
    EXPECT_EQ(disabled->error, "Transform 'custom_api' is disabled");
    EXPECT_EQ(disabled->content, std::nullopt);
    EXPECT_TRUE(disabled->warnings.empty());

    auto image_only = core->execute_transform("qr_to_text", ClipboardContent::plain("x"));
    ASSERT_TRUE(image_only);
    EXPECT_EQ(image_only->error,
              R"(Clipboard content is not compatible with transform 'qr_to_text' (expected ["image/png", "image/jpeg"]))");
    // The checks log nothing.
    EXPECT_TRUE(logs.messages(std::string(kCore)).empty());

    auto ok = core->execute_transform("base64_encode_text", ClipboardContent::plain("hi"));
    ASSERT_TRUE(ok);
    // The bytes 0x68 0x69 split into the six-bit values 26, 6 and 36, which are a, G and k; one =
    // fills the group of four.
    EXPECT_EQ(ok->content->text, "aGk=");
    auto silent = core->execute_transform("t.silent_fail", ClipboardContent::plain("x"));
    ASSERT_TRUE(silent);
    EXPECT_FALSE(silent->success);
    EXPECT_EQ(silent->error, std::nullopt);
    auto error = core->execute_transform("t.app_error", ClipboardContent::plain("x"));
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error(), AppError::network("down"));

    // Three runs give five lines. A result that failed without a text is logged as "unknown error"
    // while the caller still sees an empty error. The run that answers an AppError logs its start
    // and no outcome, since the error itself goes to the caller.
    EXPECT_EQ(logs.messages(std::string(kCore)),
              (std::vector<std::string>{"Executing transform: base64_encode_text", "Transform succeeded",
                                        "Executing transform: t.silent_fail", "Transform failed: unknown error",
                                        "Executing transform: t.app_error"}));
    // execute_transform does not record a last result, not even after a successful run.
    EXPECT_EQ(core->get_last_result(), std::nullopt);
}

// Switching creates the entry with the hotkey in force, so the default survives a
// restart; a hotkey cleared on purpose stays cleared.
TEST(AppCoreOperations, SwitchingATransformKeepsItsHotkeyAcrossARestart) {
    TempConfigHome home;
    {
        StartedCore core;
        ASSERT_TRUE(core);
        // The first call has to create the saved entry, the second finds one already there; both
        // must leave the default hotkey in it. custom_api below covers creation by enabling.
        ASSERT_TRUE(core->set_transform_enabled("html_to_markdown", false));
        ASSERT_TRUE(core->set_transform_enabled("html_to_markdown", true));
        ASSERT_TRUE(core->set_transform_enabled("custom_api", true));
        // Clearing comes before switching on purpose: the switch writes the entry again and must
        // carry over the empty hotkey, not fall back to the catalogue default.
        ASSERT_TRUE(core->set_transform_hotkey("clean_text", std::nullopt));
        ASSERT_TRUE(core->set_transform_enabled("clean_text", false));
        EXPECT_EQ(saved_config(home).transforms.at("html_to_markdown"), (config::TransformConfig{true, "Ctrl+Alt+H"}));
    }
    // The first core is gone with its scope, so this one knows only the catalogue and what
    // config.json holds.
    StartedCore again;
    ASSERT_TRUE(again);
    EXPECT_EQ(again->hotkey_manager->hotkey_for("html_to_markdown"), "Ctrl+Alt+H");
    EXPECT_EQ(again->hotkey_manager->hotkey_for("custom_api"), "Ctrl+Alt+A");
    EXPECT_EQ(again->hotkey_manager->hotkey_for("clean_text"), std::nullopt);
}

TEST(AppCoreOperations, DisablingStopsRunsAndEnablingRestoresThem) {
    TempConfigHome home;
    StartedCore core;
    ASSERT_TRUE(core);
    ASSERT_TRUE(core->set_transform_enabled("base64_encode_text", false));
    // The flag is followed through each of its readers in turn: the run is refused, the listing
    // shows it off, and the file holds it together with the untouched default hotkey.
    EXPECT_EQ(core->execute_transform("base64_encode_text", ClipboardContent::plain("hi"))->error,
              "Transform 'base64_encode_text' is disabled");
    EXPECT_FALSE(entry_of(core->list_transforms(), "base64_encode_text").enabled);
    EXPECT_EQ(saved_config(home).transforms.at("base64_encode_text"), (config::TransformConfig{false, "Ctrl+Alt+6"}));

    ASSERT_TRUE(core->set_transform_enabled("base64_encode_text", true));
    EXPECT_TRUE(core->execute_transform("base64_encode_text", ClipboardContent::plain("hi"))->success);

    // custom_api: listed as it runs, disabled, until it is enabled.
    EXPECT_FALSE(entry_of(core->list_transforms(), "custom_api").enabled);
    ASSERT_TRUE(core->set_transform_enabled("custom_api", true));
    EXPECT_TRUE(entry_of(core->list_transforms(), "custom_api").enabled);
    auto run = core->execute_transform("custom_api", ClipboardContent::plain("x"));
    ASSERT_TRUE(run) << run.error().display();
    // Only the enabled check is of interest here. The settings of custom_api are still the
    // defaults, so the test leaves open how the run itself ends.
    EXPECT_NE(run->error, "Transform 'custom_api' is disabled");

    // An unknown id fails for either value and writes nothing.
    forget_file(home);
    for (bool value : {true, false}) {
        auto missing = core->set_transform_enabled("zz", value);
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error().display(), "Transform not found: zz");
    }
    EXPECT_FALSE(file_written(home));
    // An unchanged value is still saved.
    ASSERT_TRUE(core->set_transform_enabled("custom_api", true));
    EXPECT_TRUE(file_written(home));
}

// The keys of StartedCore stay empty in all four cases, yet the last one succeeds: the check reads
// the flag in the AI configuration and does not ask the key store.
TEST(AppCoreOperations, EnablingAnAiTransformNeedsAiOnAndAKeyFlag) {
    struct Case {
        const char* name;
        config::AiConfig ai;
        std::optional<std::string> error;
    };
    const config::AiProviderConfig flagged{"openai", true, std::nullopt};
    // The order of the checks shows in the first case, where a flagged key does not help while AI
    // is off. In the third, openai is flagged but no default provider points to it, which counts
    // as having no key.
    const std::vector<Case> cases = {
        {"AI off, key flagged", {"openai", false, {{"openai", flagged}}},
         "Config error: AI transforms are disabled. Please enable AI transforms in Settings → AI Providers first."},
        {"AI on, no key", {"openai", true, {}},
         "Config error: AI transforms require an API key. Please configure your AI provider in Settings → AI "
         "Providers."},
        {"AI on, no default provider", {std::nullopt, true, {{"openai", flagged}}},
         "Config error: AI transforms require an API key. Please configure your AI provider in Settings → AI "
         "Providers."},
        {"AI on, key flagged", {"openai", true, {{"openai", flagged}}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh home and core for each case, so that an ai_grammar enabled by one case cannot
        // leak into the next.
        TempConfigHome home;
        StartedCore core;
        ASSERT_TRUE(core);
        ASSERT_TRUE(core->config_store->set_ai_config(c.ai));
        ASSERT_TRUE(core->set_transform_enabled("ai_grammar", false));  // disabling never checks
        // Disabling has just saved the file. Without this removal, file_written would be true even
        // for a refused enable.
        forget_file(home);
        auto enabled = core->set_transform_enabled("ai_grammar", true);
        if (c.error) {
            ASSERT_FALSE(enabled);
            EXPECT_EQ(enabled.error().display(), *c.error);
            // A refusal must come before any change: the registry still says disabled and nothing
            // was saved.
            EXPECT_FALSE(core->transform_registry->descriptor("ai_grammar")->enabled);
            EXPECT_FALSE(file_written(home));
        } else {
            ASSERT_TRUE(enabled) << enabled.error().display();
            EXPECT_TRUE(core->transform_registry->descriptor("ai_grammar")->enabled);
            EXPECT_TRUE(saved_config(home).transforms.at("ai_grammar").enabled);
        }
        // Non-AI transforms are never checked.
        EXPECT_TRUE(core->set_transform_enabled("csv_to_json", true));
    }
}

TEST(AppCoreOperations, SettingsAreReplacedWholeAndKeptWhenTheSaveFails) {
    TempConfigHome home;
    StartedCore core;
    ASSERT_TRUE(core);
    EXPECT_EQ(core->get_settings(), config::GlobalSettings{});
    // Neighbouring fields get opposite values, so a value that lands in the field beside its own
    // breaks the comparisons.
    const config::GlobalSettings changed{true, false, true, false, true};
    ASSERT_TRUE(core->update_settings(changed));
    EXPECT_EQ(core->get_settings(), changed);
    EXPECT_EQ(saved_config(home).global, changed);

    // A folder in place of the file makes every save fail; memory keeps the change.
    forget_file(home);
    fs::create_directory(home.config_dir() / "config.json");
    auto failed = core->update_settings(config::GlobalSettings{});
    // The new value is set in memory before the write is tried. A caller that gets this error must
    // not assume that the old settings are still in force.
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), AppError::Kind::Io);
    EXPECT_EQ(core->get_settings(), config::GlobalSettings{});
}

TEST(AppCoreOperations, ListingShowsTheStateInForce) {
    TempConfigHome home;
    // Has to be written before the core is made, because start-up reads it. The hotkey is in lower
    // case with alt first, which differs from the display form.
    home.write("config.json", R"({"transforms": {"json_to_toml": {"enabled": false, "hotkey": "alt+ctrl+o"}}})");
    StartedCore core;
    ASSERT_TRUE(core);
    auto entries = core->list_transforms();
    // Equal sizes are asserted first, since the loop below indexes both lists with the same i.
    ASSERT_EQ(entries.size(), core->transform_registry->count());
    // Registration order, descriptors copied.
    auto listed = core->transform_registry->list();
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].info.id, listed[i].id);

    const auto& yaml = entry_of(entries, "json_to_yaml");  // no entry, catalogue default
    EXPECT_TRUE(yaml.enabled);
    EXPECT_EQ(yaml.hotkey, "Ctrl+Alt+Y");
    EXPECT_EQ(yaml.info.name, "JSON → YAML");
    const auto& toml = entry_of(entries, "json_to_toml");  // saved: the display form, not the saved text
    EXPECT_FALSE(toml.enabled);
    // Saved as "alt+ctrl+o": the listing puts Ctrl first and capitalises the parts. The hotkey is
    // shown although the transform is disabled.
    EXPECT_EQ(toml.hotkey, "Ctrl+Alt+O");
    const auto& custom = entry_of(entries, "custom_api");
    EXPECT_FALSE(custom.enabled);
    EXPECT_EQ(custom.hotkey, "Ctrl+Alt+A");
    EXPECT_EQ(entry_of(entries, "ai_grammar").hotkey, std::nullopt);
}

// The steps build on each other and cannot be reordered: Ctrl+Alt+Y goes from json_to_yaml to
// csv_to_json, then to json_to_toml, and is cleared at the end.
TEST(AppCoreOperations, HotkeyTakeOverMovesTheHotkeyEverywhere) {
    TempConfigHome home;
    StartedCore core;
    ASSERT_TRUE(core);
    auto& hotkeys = *core->hotkey_manager;
    auto& registry = *core->transform_registry;

    // csv_to_json takes json_to_yaml's default.
    auto taken = core->set_transform_hotkey("csv_to_json", "Ctrl+Alt+Y");
    ASSERT_TRUE(taken) << taken.error().display();
    // The Result says whether the change was made; the optional inside it says who lost the
    // hotkey, by id, name and display form. An empty optional is a success that took nothing from
    // anyone.
    EXPECT_EQ(*taken, (app_core::HotkeyTakeover{"json_to_yaml", "JSON → YAML", "Ctrl+Alt+Y"}));
    EXPECT_EQ(hotkeys.hotkey_for("csv_to_json"), "Ctrl+Alt+Y");
    EXPECT_EQ(hotkeys.hotkey_for("json_to_yaml"), std::nullopt);
    EXPECT_EQ(descriptor_hotkey(registry, "csv_to_json"), "Ctrl+Alt+Y");
    EXPECT_EQ(descriptor_hotkey(registry, "json_to_yaml"), std::nullopt);
    auto saved = saved_config(home);
    EXPECT_EQ(saved.transforms.at("csv_to_json"), (config::TransformConfig{true, "Ctrl+Alt+Y"}));
    // The loser gets an entry of its own with an explicit null. Without that entry, its catalogue
    // default would apply again at the next start and collide with the new holder.
    EXPECT_EQ(saved.transforms.at("json_to_yaml"), (config::TransformConfig{true, std::nullopt}));

    // Another spelling of the same combination finds the holder too; the text is saved as given.
    taken = core->set_transform_hotkey("json_to_toml", "alt+control+y");
    ASSERT_TRUE(taken) << taken.error().display();
    // Holders are compared by combination, not by text: "alt+control+y" matches the binding
    // Ctrl+Alt+Y, and the report gives the display form rather than the spelling of the request.
    EXPECT_EQ(*taken, (app_core::HotkeyTakeover{"csv_to_json", "CSV → JSON", "Ctrl+Alt+Y"}));
    EXPECT_EQ(hotkeys.hotkey_for("json_to_toml"), "Ctrl+Alt+Y");
    EXPECT_EQ(hotkeys.hotkey_for("csv_to_json"), std::nullopt);
    saved = saved_config(home);
    EXPECT_EQ(saved.transforms.at("json_to_toml").hotkey, "alt+control+y");
    EXPECT_EQ(saved.transforms.at("csv_to_json").hotkey, std::nullopt);
    // json_to_toml's own default is free now.
    taken = core->set_transform_hotkey("csv_to_json", "Ctrl+Alt+O");
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, std::nullopt);

    // Binding the hotkey a transform already has changes nothing and reports nobody.
    taken = core->set_transform_hotkey("json_to_toml", "Ctrl+Alt+Y");
    // The holder found for this combination is json_to_toml itself, so it must not be treated as a
    // take-over that would clear its own binding.
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, std::nullopt);
    EXPECT_EQ(hotkeys.hotkey_for("json_to_toml"), "Ctrl+Alt+Y");

    // Clearing removes the binding and saves null.
    taken = core->set_transform_hotkey("json_to_toml", std::nullopt);
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, std::nullopt);
    EXPECT_EQ(hotkeys.hotkey_for("json_to_toml"), std::nullopt);
    EXPECT_EQ(descriptor_hotkey(registry, "json_to_toml"), std::nullopt);
    // Only the hotkey is cleared; the entry remains and the transform stays enabled.
    EXPECT_EQ(saved_config(home).transforms.at("json_to_toml"), (config::TransformConfig{true, std::nullopt}));
}

TEST(AppCoreOperations, RefusedHotkeyChangesLeaveOtherTransformsAlone) {
    TempConfigHome home;
    StartedCore core;
    ASSERT_TRUE(core);
    auto& hotkeys = *core->hotkey_manager;
    auto& registry = *core->transform_registry;
    // Every refusal below is compared with this whole snapshot, so a stray entry for any transform
    // would show, not just one for those named.
    const auto before = saved_config(home);

    struct Case {
        const char* id;
        std::optional<std::string> hotkey;
        std::string error;
    };
    // An empty string is a bad hotkey and not a way to clear one; clearing takes nullopt. An
    // unknown id is paired with json_to_yaml's hotkey to show that the id is checked before that
    // hotkey is taken away.
    const std::vector<Case> cases = {
        {"csv_to_json", "", "Hotkey error: Empty hotkey string"},
        {"csv_to_json", "Ctrl+Shift", "Hotkey error: No key specified"},
        {"no_such", "Ctrl+Alt+Y", "Transform not found: no_such"},
        {"no_such", std::nullopt, "Transform not found: no_such"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        auto refused = core->set_transform_hotkey(c.id, c.hotkey);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().display(), c.error);
        EXPECT_EQ(hotkeys.hotkey_for("json_to_yaml"), "Ctrl+Alt+Y");
        EXPECT_EQ(descriptor_hotkey(registry, "json_to_yaml"), "Ctrl+Alt+Y");
        EXPECT_EQ(descriptor_hotkey(registry, "csv_to_json"), std::nullopt);
        EXPECT_EQ(saved_config(home), before);
    }

    // A holder the descriptors do not show is a conflict.
    ASSERT_TRUE(registry.set_hotkey("json_to_toml", std::nullopt));
    auto conflict = core->set_transform_hotkey("csv_to_json", "Ctrl+Alt+O");
    ASSERT_FALSE(conflict);
    EXPECT_EQ(conflict.error().display(), "Hotkey conflict: Ctrl+Alt+O is already bound to json_to_toml");
    EXPECT_EQ(hotkeys.hotkey_for("json_to_toml"), "Ctrl+Alt+O");
    EXPECT_EQ(saved_config(home), before);

    // A failed save is answered; the bindings made before it stay.
    forget_file(home);
    fs::create_directory(home.config_dir() / "config.json");
    // Saving is the last step. When it fails, the manager has already moved Ctrl+Alt+Y from
    // json_to_yaml to csv_to_json, and neither change is rolled back.
    auto unsaved = core->set_transform_hotkey("csv_to_json", "Ctrl+Alt+Y");
    ASSERT_FALSE(unsaved);
    EXPECT_EQ(unsaved.error().kind(), AppError::Kind::Io);
    EXPECT_EQ(hotkeys.hotkey_for("csv_to_json"), "Ctrl+Alt+Y");
    EXPECT_EQ(hotkeys.hotkey_for("json_to_yaml"), std::nullopt);
}

TEST(AppCoreOperations, CustomApiSettingsLiveInMemoryOnly) {
    TempConfigHome home;
    transforms::builtin::CustomApiConfig config;
    config.url = "https://example.invalid/api";
    config.method = "get";
    config.api_key = "secret";
    config.headers = {{"X-Query-Param", "q"}};
    {
        StartedCore core;
        ASSERT_TRUE(core);
        EXPECT_EQ(core->get_custom_api_config(), transforms::builtin::CustomApiConfig::defaults());
        // The raw text is compared rather than the parsed configuration, so a field that the
        // parser does not know, or a mere change of layout, would show as well.
        const auto file = read_file(home.config_dir() / "config.json");
        ASSERT_TRUE(core->set_custom_api_config(config));
        // The settings come back exactly as given; the lower-case method "get", for one, is not
        // normalised.
        EXPECT_EQ(core->get_custom_api_config(), config);
        EXPECT_EQ(read_file(home.config_dir() / "config.json"), file);
    }
    StartedCore core;
    ASSERT_TRUE(core);
    EXPECT_EQ(core->get_custom_api_config(), transforms::builtin::CustomApiConfig::defaults());
}

TEST(AppCoreOperations, PackListingCarriesTheStateOfEachTransform) {
    TempConfigHome home;
    // The pack with order 0 stands second in the file but comes first in the listing. The ids
    // under "transforms" mix a registered one, an unknown one and a repeat, to separate what is
    // counted from what is listed.
    home.write("packs.json", R"({"packs": [
      {"id": "data", "name": "Data", "description": "d", "features": ["JSON"], "order": 1, "color": "#fff",
       "transforms": ["json_to_yaml", "not_registered", "custom_api", "json_to_yaml"],
       "transform_details": [{"transform_id": "custom_api", "coming_soon": true}]},
      {"id": "empty", "name": "Empty", "description": "", "order": 0, "transforms": ["ghost"]}]})");
    home.write("config.json", R"({"transforms": {"json_to_yaml": {"enabled": false, "hotkey": "Ctrl+Shift+Y"}}})");
    StartedCore core;
    ASSERT_TRUE(core);
    auto listing = core->get_transforms_by_pack();
    ASSERT_EQ(listing.size(), 2u);
    EXPECT_EQ(listing[0].pack.id, "empty");
    // The count is taken from the ids in the pack file, registered or not: "ghost" gives 1 with an
    // empty list, and the data pack gives 4 with three transforms listed.
    EXPECT_EQ(listing[0].pack.transform_count, 1u);
    EXPECT_TRUE(listing[0].transforms.empty());

    const auto& data = listing[1];
    EXPECT_EQ(data.pack.transform_count, 4u);
    ASSERT_EQ(data.transforms.size(), 3u);  // the unregistered id skipped, the repeat kept
    EXPECT_EQ(data.transforms[0].info.id, "json_to_yaml");
    EXPECT_FALSE(data.transforms[0].enabled);
    EXPECT_EQ(data.transforms[0].hotkey, "Ctrl+Shift+Y");
    EXPECT_FALSE(data.transforms[0].is_coming_soon);
    EXPECT_EQ(data.transforms[1].info.id, "custom_api");
    EXPECT_FALSE(data.transforms[1].enabled);  // no entry: the registry's flag
    EXPECT_TRUE(data.transforms[1].is_coming_soon);
    EXPECT_EQ(data.transforms[2].info.id, "json_to_yaml");

    EXPECT_EQ(transforms::compact(app_core::to_json(listing[0])),
              R"({"pack":{"id":"empty","name":"Empty","description":"","features":[],"transform_count":1,)"
              R"("coming_soon":false,"icon":null,"color":null},"transforms":[]})");
    auto status = app_core::to_json(data.transforms[1]);
    // The description is taken from the entry, so its wording can change freely. It is pasted in
    // unescaped, which holds as long as it has no character that JSON must escape.
    EXPECT_EQ(transforms::compact(status),
              R"({"id":"custom_api","name":"Custom API Transform","description":")" + data.transforms[1].info.description +
                  R"(","input_types":["text/plain"],"output_type":"text/plain","source":"builtin","enabled":false,)"
                  R"("hotkey":"Ctrl+Alt+A","runtime":"native","is_coming_soon":true})");
    EXPECT_EQ(app_core::to_json(listing).size(), 2u);
}

// Setters running at once on many threads: every change reaches memory and the file.
TEST(AppCoreOperations, ConcurrentChangesLoseNoUpdate) {
    TempConfigHome home;
    StartedCore core;
    ASSERT_TRUE(core);
    std::vector<std::string> ids;
    for (const auto& info : core->transform_registry->list()) {
        // With the default configuration, enabling an AI transform is refused, which would count
        // as a failure below.
        if (info.runtime != transforms::RuntimeType::Ai) ids.push_back(info.id);
    }
    ASSERT_GE(ids.size(), 16u);
    // Nothing may change ids from here on: the threads read it by reference.
    ids.resize(16);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // i is captured by value because the loop goes on while the thread runs; the rest is
        // captured by reference and outlives the joins.
        threads.emplace_back([&, i] {
            if (!core->set_transform_enabled(ids[i], i % 2 == 0)) ++failures;
            // Threads 0, 4, 8 and 12 bind F1, F5, F9 and F13 with Ctrl+Shift. The combinations all
            // differ, so no thread takes a hotkey from another.
            if (i % 4 == 0 && !core->set_transform_hotkey(ids[i], "Ctrl+Shift+F" + std::to_string(i + 1))) ++failures;
            // Passes an edit rather than a finished value, so it applies to the current settings.
            // The transform entries share the same file, so a save from an outdated copy would
            // drop some other thread's entry.
            if (!core->config_store->change_global_settings([](config::GlobalSettings& s) { s.play_sound = true; })) {
                ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    auto saved = saved_config(home);
    // Catches a write that finishes last but holds an older state than memory.
    EXPECT_EQ(saved, core->config_store->get_config());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ASSERT_TRUE(saved.transforms.contains(ids[i])) << ids[i];
        EXPECT_EQ(saved.transforms.at(ids[i]).enabled, i % 2 == 0) << ids[i];
        if (i % 4 == 0) {
            EXPECT_EQ(saved.transforms.at(ids[i]).hotkey, "Ctrl+Shift+F" + std::to_string(i + 1));
            EXPECT_EQ(core->hotkey_manager->hotkey_for(ids[i]), "Ctrl+Shift+F" + std::to_string(i + 1));
        }
    }
    EXPECT_TRUE(saved.global.play_sound);
}

// A run in progress holds no lock of the state: changes and listings go on meanwhile.
TEST(AppCoreOperations, ARunningTransformBlocksNoOtherOperation) {
    TempConfigHome home;
    StartedCore core;
    ASSERT_TRUE(core);

    class Gate : public Scripted {
    public:
        Gate() : Scripted("t.gate", TransformResult::ok_text("done")) {}
        // Reports that the run has begun, then blocks until the test releases it. The promise can
        // be set only once, so a second run would throw; the test disables the transform before it
        // calls execute_transform again.
        Result<TransformResult> execute(const ClipboardContent& content) const override {
            started.set_value();
            released.wait();
            return Scripted::execute(content);
        }
        mutable std::promise<void> started;
        std::shared_future<void> released;
    };
    std::promise<void> release;
    auto gate = std::make_unique<Gate>();
    // Both ends are connected while the test still owns the gate: register_transform takes the
    // pointer away, and the run needs a valid future to wait on.
    gate->released = release.get_future().share();
    auto started = gate->started.get_future();
    ASSERT_TRUE(core->transform_registry->register_transform(std::move(gate)));

    auto run = std::async(std::launch::async,
                          [&] { return core->execute_transform("t.gate", ClipboardContent::plain("x")); });
    // From here on the run is known to be inside execute, past the enabled check, so the changes
    // below really overlap with it.
    started.wait();
    auto others = std::async(std::launch::async, [&] {
        EXPECT_TRUE(core->set_transform_enabled("t.gate", false));
        EXPECT_TRUE(core->set_transform_hotkey("t.gate", "Ctrl+Shift+G"));
        EXPECT_TRUE(core->update_settings(config::GlobalSettings{}));
        EXPECT_FALSE(entry_of(core->list_transforms(), "t.gate").enabled);
        EXPECT_EQ(core->execute_transform("t.gate", ClipboardContent::plain("x"))->error, "Transform 't.gate' is disabled");
    });
    // EXPECT and not ASSERT, because the test has to reach the release even after a timeout. The
    // futures from std::async wait for their threads when destroyed, so leaving early would hang
    // on the blocked run.
    EXPECT_EQ(others.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    release.set_value();
    auto result = run.get();
    ASSERT_TRUE(result);
    // The transform was disabled while it ran. That affects later calls only; the run under way
    // still delivers its result.
    EXPECT_EQ(result->content->text, "done");
}

/*
 * Checks the path from plugin folders on disk to transforms that can run. load_plugins() walks the
 * plugins folder in the config directory and keeps the manifests that load and validate;
 * register_plugin_transforms() then turns one loaded plugin's entries into transforms in a
 * TransformRegistry. load_plugin_transforms() does both and logs failures instead of returning
 * them. No path is passed in, so a TempConfigHome has to exist before loading, and the captured
 * log records are part of what is checked.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "common/log_capture.h"
#include "common/temp_config.h"
#include "plugins/plugin_transform.h"
#include "plugins/registry.h"

using namespace varnel;
using namespace varnel::plugins;
using transforms::ClipboardContent;
using transforms::TransformRegistry;
using varnel::testing::LogCapture;
using varnel::testing::TempConfigHome;

namespace {

constexpr std::string_view kLogTarget = "varnel::plugins::registry";

// A JSON manifest with native transforms of the given ids (and runtimes, "native" by default).
std::string manifest(const std::string& id, std::vector<std::pair<std::string, std::string>> transforms = {}) {
    std::string list;
    for (const auto& [t, runtime] : transforms) {
        if (!list.empty()) list += ", ";
        list += R"({"id": ")" + t + R"(", "name": ")" + t + R"(", "input_types": ["text/plain"], "output_type": )"
                R"("text/plain", "runtime": ")" + (runtime.empty() ? "native" : runtime) + "\"}";
    }
    return R"({"plugin": {"id": ")" + id + R"(", "name": "N"}, "transforms": [)" + list + "]}";
}

// Adds quotes without escaping, which matches the logged form as long as the path holds no quote
// or backslash.
std::string quoted(const std::filesystem::path& p) { return "\"" + p.string() + "\""; }

// Keeps the order of list(), which the tests below rely on as the order of registration.
std::vector<std::string> ids(const TransformRegistry& registry) {
    std::vector<std::string> out;
    for (const auto& info : registry.list()) out.push_back(info.id);
    return out;
}

}  // namespace

TEST(PluginRegistry, CreatesAMissingPluginsFolder) {
    TempConfigHome home;
    LogCapture logs;
    PluginRegistry registry;
    auto loaded = registry.load_plugins();
    ASSERT_TRUE(loaded) << loaded.error().display();
    EXPECT_TRUE(loaded->empty());
    EXPECT_TRUE(std::filesystem::is_directory(home.config_dir() / "plugins"));
    EXPECT_EQ(logs.messages(kLogTarget), std::vector<std::string>{"Plugins directory does not exist, creating: " +
                                                               quoted(home.config_dir() / "plugins")});
    // Native is the one runtime a fresh registry offers, in line with the refusals of wasm, ai and
    // javascript transforms further down.
    EXPECT_EQ(registry.runtimes().size(), 1u);
    EXPECT_TRUE(registry.runtimes().contains(transforms::RuntimeType::Native));
}

TEST(PluginRegistry, APluginsPathThatIsAFileFailsTheWholeLoad) {
    TempConfigHome home;
    // A regular file takes the folder's name, so it is neither missing, which would have it
    // created, nor possible to list. The system answers ENOTDIR, 20 on Linux.
    home.write("plugins", "not a folder");
    LogCapture logs;
    PluginRegistry plugins;
    TransformRegistry registry;
    // Returns nothing to check: the failure shows up as a log record and as a registry that stays
    // empty.
    load_plugin_transforms(plugins, registry);
    EXPECT_EQ(logs.messages(kLogTarget),
              std::vector<std::string>{"Failed to load plugins: IO error: Not a directory (os error 20)"});
    EXPECT_EQ(registry.count(), 0u);
}

TEST(PluginRegistry, LoadsFoldersInByteOrderAndKeepsTheFirstOfAnId) {
    TempConfigHome home;
    home.write("plugins/readme.txt", "files are skipped");
    home.write("plugins/b/plugin.json", manifest("bee"));
    home.write("plugins/a/plugin.json", manifest("ay"));
    // Capital B is byte 0x42 and small a is 0x61, so this folder is read first. An order that
    // ignored case would put it after a.
    home.write("plugins/B/plugin.toml", "[plugin]\nid = \"big-bee\"\nname = \"B\"\n");
    home.write("plugins/c/plugin.json", manifest("ay"));  // same id as folder a
    home.write("plugins/d/plugin.json", "{");
    // Valid, but hidden by the broken plugin.json in the same folder, so dee is not loaded.
    home.write("plugins/d/plugin.toml", "[plugin]\nid = \"dee\"\nname = \"D\"\n");
    std::filesystem::create_directories(home.config_dir() / "plugins/empty");
    // A link to a folder is followed like a folder. It leads to b's manifest again, so it fails as
    // a second bee instead of being skipped.
    std::filesystem::create_directory_symlink(home.config_dir() / "plugins/b", home.config_dir() / "plugins/linked");
    LogCapture logs;
    PluginRegistry registry;
    auto loaded = registry.load_plugins();
    ASSERT_TRUE(loaded) << loaded.error().display();
    EXPECT_EQ(*loaded, (std::vector<std::string>{"big-bee", "ay", "bee"}));
    // The first folder to claim an id keeps it: ay still points at a after c was refused.
    EXPECT_EQ(registry.plugin_dir("ay"), home.config_dir() / "plugins/a");
    EXPECT_FALSE(registry.plugin_dir("dee"));
    EXPECT_EQ(registry.manifests()->size(), 3u);

    auto dir = [&](const char* name) { return quoted(home.config_dir() / "plugins" / name); };
    // Records follow folder order: B, a, b, c, d, empty, linked. readme.txt leaves no record,
    // since a plain file is passed over without a warning.
    EXPECT_EQ(logs.messages(kLogTarget),
              (std::vector<std::string>{
                  "Loaded plugin: big-bee",
                  "Loaded plugin: ay",
                  "Loaded plugin: bee",
                  "Failed to load plugin from " + dir("c") + ": Plugin error: Plugin 'ay' is already loaded",
                  "Failed to load plugin from " + dir("d") +
                      ": JSON error: unexpected end of text, expected a string key at line 1 column 2",
                  "Failed to load plugin from " + dir("empty") + ": Plugin error: No plugin manifest found in " +
                      dir("empty"),
                  "Failed to load plugin from " + dir("linked") + ": Plugin error: Plugin 'bee' is already loaded",
              }));
    // A folder that fails is a warning and not an error, because the load as a whole still
    // succeeds.
    for (const auto& r : logs.records()) {
        EXPECT_EQ(r.level, r.message.starts_with("Failed") ? log::Level::Warn : log::Level::Info) << r.message;
    }
}

TEST(PluginRegistry, RegistersTransformsUnderDottedIds) {
    TempConfigHome home;
    home.write("plugins/tt/plugin.json", manifest("text-tools", {{"uppercase", ""}, {"trim", ""}}));
    home.write("plugins/mixed/plugin.json", manifest("mixed", {{"lowercase", ""}, {"w", "wasm"}, {"reverse", ""}}));
    home.write("plugins/smart/plugin.json", manifest("smart", {{"x", "ai"}}));
    home.write("plugins/none/plugin.json", manifest("none"));
    home.write("plugins/p1/plugin.json", manifest("a.b", {{"c", ""}}));
    home.write("plugins/p2/plugin.json", manifest("a", {{"b.c", ""}, {"later", ""}}));
    LogCapture logs("warn");
    PluginRegistry plugins;
    TransformRegistry registry;
    // Takes the first place in the registry, so plugin transforms are seen to go after what is
    // already there. It also shows that the TransformRegistry itself accepts a transform with a
    // wasm runtime; the refusals below come from register_plugin_transforms.
    ASSERT_TRUE(registry.register_transform(std::make_unique<PluginTransform>(
        transforms::TransformInfo{.id = "builtin_first"}, "x", std::make_unique<WasmRuntime>())));
    auto loaded = plugins.load_plugins();
    ASSERT_TRUE(loaded);

    auto tt = plugins.register_plugin_transforms("text-tools", registry);
    ASSERT_TRUE(tt);
    EXPECT_EQ(*tt, (std::vector<std::string>{"text-tools.uppercase", "text-tools.trim"}));
    // Index 0 is builtin_first, so the first plugin transform is at 1.
    auto info = registry.list()[1];
    EXPECT_EQ(info.id, "text-tools.uppercase");
    // The plugin id is put in front of the id but not of the name, which comes from the manifest
    // unchanged.
    EXPECT_EQ(info.name, "uppercase");
    EXPECT_EQ(info.input_types, std::vector<std::string>{"text/plain"});
    EXPECT_EQ(info.source, transforms::TransformSource::plugin("text-tools"));
    EXPECT_TRUE(info.enabled);
    EXPECT_FALSE(info.hotkey);
    EXPECT_EQ(info.runtime, transforms::RuntimeType::Native);
    auto upper = registry.get("text-tools.uppercase");
    ASSERT_TRUE(upper);
    // The transform was registered under a dotted id, yet it still reaches the native uppercase
    // handler, which goes by the part after the last dot.
    EXPECT_EQ(upper->execute(ClipboardContent::plain("hello"))->content->text, "HELLO");
    EXPECT_EQ(upper->as<PluginTransform>()->plugin_id(), "text-tools");

    // Native, wasm, native: the first stays registered, the rest is not.
    auto mixed = plugins.register_plugin_transforms("mixed", registry);
    ASSERT_FALSE(mixed);
    EXPECT_EQ(mixed.error().display(), "Plugin error: Unsupported runtime Wasm for transform w");
    // There is no rollback: a caller that gets an error may still find the plugin's earlier
    // transforms registered.
    EXPECT_TRUE(registry.get("mixed.lowercase"));
    EXPECT_FALSE(registry.get("mixed.reverse"));
    EXPECT_EQ(plugins.register_plugin_transforms("smart", registry).error().display(),
              "Plugin error: Unsupported runtime Ai for transform x");
    // A plugin without transforms succeeds with an empty list, unlike an id that was not loaded,
    // which is an error.
    EXPECT_TRUE(plugins.register_plugin_transforms("none", registry)->empty());
    EXPECT_EQ(plugins.register_plugin_transforms("nobody", registry).error(), AppError::plugin_not_found("nobody"));

    // Plugin a.b with c and plugin a with b.c both claim a.b.c: the second one fails there.
    EXPECT_TRUE(plugins.register_plugin_transforms("a.b", registry));
    auto clash = plugins.register_plugin_transforms("a", registry);
    ASSERT_FALSE(clash);
    EXPECT_EQ(clash.error().display(), "Transform error: Transform with ID 'a.b.c' already registered");
    // later stands after the clash in the manifest, so it is not reached, although its own id was
    // free.
    EXPECT_FALSE(registry.get("a.later"));
    EXPECT_EQ(ids(registry), (std::vector<std::string>{"builtin_first", "text-tools.uppercase", "text-tools.trim",
                                                       "mixed.lowercase", "a.b.c"}));
}

TEST(PluginRegistry, StartUpStepLogsEachFailingPluginAndGoesOn) {
    TempConfigHome home;
    home.write("plugins/1/plugin.json", manifest("one", {{"reverse", ""}, {"soon", "javascript"}}));
    home.write("plugins/2/plugin.json", manifest("two", {{"trim", ""}}));
    // At the warn level the "Loaded plugin" records, which are info, stay out, leaving just the
    // registration failure to compare.
    LogCapture logs("warn");
    PluginRegistry plugins;
    TransformRegistry registry;
    load_plugin_transforms(plugins, registry);
    EXPECT_EQ(logs.messages(kLogTarget),
              std::vector<std::string>{
                  "Failed to register transforms from plugin 'one': Plugin error: Unsupported runtime JavaScript for "
                  "transform soon"});
    // one keeps the transform registered before its failure, and two is still handled afterwards.
    EXPECT_EQ(ids(registry), (std::vector<std::string>{"one.reverse", "two.trim"}));
}

TEST(PluginRegistry, NothingInAPluginFolderStopsTheOthers) {
    TempConfigHome home;
    auto plugins_dir = home.config_dir() / "plugins";
    // The brackets sit under an unknown key, so the depth limit has to hold for skipped values
    // too. The text is about 200,000 bytes, well below the size limit, so depth is what refuses
    // it.
    std::string nested = R"({"plugin": {"id": "deep", "name": "D"}, "extra": )" + std::string(100'000, '[') +
                         std::string(100'000, ']') + "}";
    std::string dotted = "a";
    // Gives a single key of 50,001 parts, each of which would nest one table deeper.
    for (int i = 0; i < 50'000; ++i) dotted += ".a";
    // A multi-line array whose lines chain dotted keys: 126 lines of 999 dots, no
    // line over the old per-line bound, would nest about 126,000 tables.
    std::string key = "a";
    for (int i = 0; i < 999; ++i) key += ".a";
    std::string chained = "[plugin]\nid = \"chained\"\nname = \"C\"\n\n[extra]\nx = [\n";
    for (int i = 0; i < 126; ++i) chained += "{" + key + " = [\n";
    for (int i = 0; i < 126; ++i) chained += "]}";
    chained += "\n]\n";
    // The two-digit prefixes tie each expected reason below to its folder. 10-good has bad folders
    // on both sides, so its transform shows that earlier failures do not end the walk.
    const std::pair<std::string, std::string> hostile[] = {
        {"01-broken/plugin.json", R"({"plugin": {"id": "x", "name": )"},
        {"02-nested/plugin.json", nested},
        {"03-duplicate/plugin.json", R"({"plugin": {"id": "dup", "id": "dup2", "name": "D"}})"},
        {"04-bom/plugin.json", "\xEF\xBB\xBF" + manifest("bom")},
        {"05-binary/plugin.json", std::string("\x00\xFF\xFE", 3)},
        {"06-dotted/plugin.toml", dotted + " = 1\n[plugin]\nid = \"dots\"\nname = \"D\"\n"},
        {"07-empty/plugin.json", ""},
        {"08-no-id/plugin.json", R"({"plugin": {"id": "", "name": "N"}})"},
        {"09-dup-transform/plugin.json", manifest("twice", {{"trim", ""}, {"trim", ""}})},
        {"10-good/plugin.json", manifest("good", {{"uppercase", ""}})},
        {"16-chained/plugin.toml", chained},
    };
    for (const auto& [path, text] : hostile) home.write("plugins/" + path, text);
    // A file far beyond any real manifest, a device that never ends, a pipe nobody
    // writes to, and links that lead nowhere.
    {
        // 2 << 20 is 2,097,152 characters of padding, twice the limit of 1,048,576 bytes. The JSON
        // is well formed, so size alone is the reason for refusal.
        std::string big = R"({"plugin": {"id": "big", "name": "B"}, "pad": ")" + std::string(2 << 20, 'x') + "\"}";
        home.write("plugins/11-huge/plugin.json", big);
    }
    std::filesystem::create_directories(plugins_dir / "12-device");
    std::filesystem::create_symlink("/dev/zero", plugins_dir / "12-device/plugin.json");
    std::filesystem::create_directories(plugins_dir / "13-fifo");
    // Opening a pipe for reading normally waits for a writer, so a loader that opened this one in
    // the ordinary way would hang the test instead of failing it.
    ASSERT_EQ(mkfifo((plugins_dir / "13-fifo/plugin.json").c_str(), 0600), 0);
    std::filesystem::create_directory_symlink(plugins_dir / "missing", plugins_dir / "14-dangling");
    std::filesystem::create_directories(plugins_dir / "15-dangling-file");
    std::filesystem::create_symlink(plugins_dir / "nowhere.json", plugins_dir / "15-dangling-file/plugin.json");
    std::filesystem::create_directories(plugins_dir / "17-stdin");
    std::filesystem::create_symlink("/dev/stdin", plugins_dir / "17-stdin/plugin.json");

    LogCapture logs;
    PluginRegistry plugins;
    TransformRegistry registry;
    load_plugin_transforms(plugins, registry);
    EXPECT_EQ(ids(registry), std::vector<std::string>{"good.uppercase"});
    EXPECT_EQ(registry.get("good.uppercase")->execute(ClipboardContent::plain("ok"))->content->text, "OK");

    auto failures = logs.messages(kLogTarget);
    // Leaves out other records, such as the one for the plugin that loads, so the count below is
    // of failed folders alone.
    std::erase_if(failures, [](const std::string& m) { return !m.starts_with("Failed to load plugin from "); });
    // Gives the text after the folder's prefix, or a fixed marker when nothing was logged, which
    // tells a folder skipped in silence from one that failed.
    auto reason = [&](const char* folder) -> std::string {
        std::string prefix = "Failed to load plugin from " + quoted(plugins_dir / folder) + ": ";
        for (const auto& m : failures) {
            if (m.starts_with(prefix)) return m.substr(prefix.size());
        }
        return "(no record)";
    };
    // There are 17 entries: 10-good loads and 14-dangling is skipped, which leaves 15.
    EXPECT_EQ(failures.size(), 15u);
    EXPECT_EQ(reason("01-broken"), "JSON error: unexpected end of text, expected a value at line 1 column 32");
    // The outer object is level 1 and the first bracket, at column 50, is level 2, so level 128 is
    // reached at column 50 + 126 = 176.
    EXPECT_EQ(reason("02-nested"), "JSON error: nesting of 128 levels or more at line 1 column 176");
    EXPECT_EQ(reason("03-duplicate"), "JSON error: duplicate field `id` at line 1 column 26");
    EXPECT_EQ(reason("04-bom"), "JSON error: byte-order mark before the JSON value at line 1 column 1");
    EXPECT_EQ(reason("05-binary"), "IO error: file is not valid UTF-8");
    EXPECT_TRUE(reason("06-dotted").starts_with("TOML parse error: keys and values nested more than 1000 levels deep"))
        << reason("06-dotted");
    EXPECT_EQ(reason("07-empty"), "JSON error: empty text, expected a JSON value at line 1 column 1");
    EXPECT_EQ(reason("08-no-id"), "Plugin error: Plugin ID is required");
    // Caught when the manifest is loaded, so not even the first trim gets registered.
    EXPECT_EQ(reason("09-dup-transform"), "Plugin error: Duplicate transform ID: trim");
    EXPECT_EQ(reason("11-huge"), "IO error: file is larger than 1048576 bytes");
    // Only regular files are read: not a device, a pipe, or a link to standard input.
    EXPECT_EQ(reason("12-device"), "IO error: not a regular file");
    EXPECT_EQ(reason("13-fifo"), "IO error: not a regular file");
    EXPECT_EQ(reason("17-stdin"), "IO error: not a regular file");
    EXPECT_TRUE(reason("16-chained").starts_with(
        "TOML parse error: keys and values nested more than 1000 levels deep at line 7 column "))
        << reason("16-chained");
    // A link whose target is missing counts as no plugin.json at all, so the answer is the same as
    // for an empty folder.
    EXPECT_EQ(reason("15-dangling-file"),
              "Plugin error: No plugin manifest found in " + quoted(plugins_dir / "15-dangling-file"));
    EXPECT_EQ(reason("14-dangling"), "(no record)");  // not a folder: skipped
}

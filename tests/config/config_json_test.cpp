/*
 * Checks reading and writing of the configuration as text, without files. Texts go through
 * parse_app_config, and the tests compare either the record or the error text; written text is
 * compared in whole or in parts and often read back to show that nothing is lost. The closing test
 * gives the readers JSON values that are already parsed. `parsed` is for texts that should be
 * accepted, `outcome` for either result.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/config_json.h"
#include "formats/json_reader.h"

using namespace varnel::config;
using varnel::formats::json_error_text;

namespace {

// The file written for the defaults, byte for byte.
const std::string kDefaultFile = R"({
  "version": 1,
  "global": {
    "auto_paste": false,
    "show_notifications": true,
    "start_on_login": false,
    "show_in_dock": false,
    "play_sound": false
  },
  "transforms": {},
  "plugins": {},
  "ai": {
    "default_provider": null,
    "enabled": false,
    "providers": {}
  }
})";

// Uses EXPECT, as ASSERT needs a function returning void. A refused text is reported with its
// error and the defaults are returned, so the test goes on; error() is evaluated just in the
// failing case, since gtest builds the message only then.
AppConfig parsed(const std::string& text) {
    auto config = parse_app_config(text);
    EXPECT_TRUE(config) << text << ": " << json_error_text(config.error());
    return config.value_or(AppConfig{});
}

// The reader's text of a failed read, or "ok".
std::string outcome(const std::string& text) {
    auto config = parse_app_config(text);
    return config ? "ok" : json_error_text(config.error());
}

}  // namespace

TEST(ConfigJson, EmptyObjectReadsAsDefaultsAndWritesTheDefaultFile) {
    AppConfig config = parsed("{}");
    EXPECT_EQ(config, AppConfig{});
    EXPECT_EQ(config_file_text(config), kDefaultFile);
    EXPECT_EQ(parsed(kDefaultFile), AppConfig{});
    EXPECT_EQ(parsed("[]"), AppConfig{});  // every field has a default, so the array form may be empty
}

TEST(ConfigJson, AbsentFieldsTakeTheirDefaults) {
    AppConfig config = parsed(R"({"global": {"auto_paste": true}})");
    EXPECT_EQ(config.version, 1u);
    EXPECT_EQ(config.global, (GlobalSettings{.auto_paste = true}));
    EXPECT_TRUE(config.global.show_notifications);

    config = parsed(R"({"transforms": {"t": {"enabled": false}}, "plugins": {"p": {"enabled": false}},
                        "ai": {"providers": {"x": {}}}})");
    EXPECT_EQ(config.transforms.at("t"), (TransformConfig{false, std::nullopt}));
    EXPECT_EQ(config.plugins.at("p"), (PluginConfig{false, {}}));
    EXPECT_EQ(config.ai.providers.at("x"), AiProviderConfig{});
    // An absent hotkey is written as null, not left out; the six spaces in the pattern also fix
    // the nesting depth of the entry.
    EXPECT_NE(config_file_text(config).find("\"t\": {\n      \"enabled\": false,\n      \"hotkey\": null\n    }"),
              std::string::npos);
}

TEST(ConfigJson, UnknownKeysAreSkippedAtEveryLevelAndDroppedOnSave) {
    // `extra` stands twice without an error: the duplicate check covers known fields, not keys
    // that are skipped.
    AppConfig config = parsed(R"({"extra": {"deep": [1, {"x": null}]}, "extra": 2,
        "global": {"theme": "dark", "auto_paste": true},
        "transforms": {"t": {"enabled": true, "note": "n", "hotkey": "Ctrl+T"}},
        "ai": {"enabled": true, "providers": {"p": {"name": "p", "colour": 1}}, "other": null}})");
    std::string text = config_file_text(config);
    for (const char* dropped : {"extra", "deep", "theme", "note", "colour", "other"}) {
        EXPECT_EQ(text.find(dropped), std::string::npos) << dropped;
    }
    EXPECT_EQ(config.transforms.at("t").hotkey, "Ctrl+T");
    EXPECT_TRUE(config.global.auto_paste);
}

TEST(ConfigJson, RepeatedMapKeysKeepTheLaterEntry) {
    // The later entry replaces the earlier one whole, without merging: the second "t" names no
    // hotkey, so Ctrl+A is gone. Inside plugin settings the same holds at both depths shown, so
    // `k` goes from 1 to an object in which `b` is 2.
    AppConfig config = parsed(R"({"transforms": {"t": {"enabled": false, "hotkey": "Ctrl+A"}, "t": {"enabled": true}},
        "plugins": {"p": {"enabled": true, "settings": {"k": 1, "k": {"b": 1, "b": 2}}}}})");
    ASSERT_EQ(config.transforms.size(), 1u);
    EXPECT_EQ(config.transforms.at("t"), (TransformConfig{true, std::nullopt}));
    EXPECT_EQ(config.plugins.at("p").settings.at("k"), nlohmann::json({{"b", 2}}));
}

TEST(ConfigJson, ArrayForms) {
    // Array elements fill the fields in order. Trailing elements may be missing where the reader
    // has a default: [true] sets auto_paste and leaves the other four, [false] is enough for a
    // plugin, ["openai"] for the AI record. A transform needs both elements, so its missing hotkey
    // is spelled null.
    AppConfig config = parsed(R"({"global": [true], "transforms": {"t": [false, null], "u": [true, "Alt+U"]},
        "plugins": {"p": [false]}, "ai": ["openai"]})");
    EXPECT_EQ(config.global, (GlobalSettings{.auto_paste = true}));
    EXPECT_EQ(config.transforms.at("t"), (TransformConfig{false, std::nullopt}));
    EXPECT_EQ(config.transforms.at("u"), (TransformConfig{true, "Alt+U"}));
    EXPECT_EQ(config.plugins.at("p"), (PluginConfig{false, {}}));
    EXPECT_EQ(config.ai.default_provider, "openai");
    EXPECT_FALSE(config.ai.enabled);

    // The whole file as one array: version, global, transforms, plugins, ai. Apart from the first,
    // the global values are the opposite of the defaults, so an element that was ignored would
    // show.
    config = parsed(R"([7, [false, false, true, true, true], {}, {"p": [true, {"a": 1}]},
        [null, true, {"x": ["X", true, "m"]}]])");
    EXPECT_EQ(config.version, 7u);
    EXPECT_EQ(config.global, (GlobalSettings{false, false, true, true, true}));
    EXPECT_EQ(config.plugins.at("p").settings.at("a"), 1);
    EXPECT_EQ(config.ai.providers.at("x"), (AiProviderConfig{"X", true, "m"}));
}

// The number is stored as found, not raised to a current one. The range is that of an unsigned
// 32-bit integer with both ends included, 0 and 4294967295; one more is refused in the next test.
TEST(ConfigJson, VersionIsKeptAndWrittenBack) {
    EXPECT_EQ(parsed(R"({"version": 7})").version, 7u);
    EXPECT_NE(config_file_text(parsed(R"({"version": 7})")).find("\"version\": 7,"), std::string::npos);
    EXPECT_EQ(parsed(R"({"version": 0})").version, 0u);
    EXPECT_EQ(parsed(R"({"version": 4294967295})").version, 4294967295u);
}

TEST(ConfigJson, RefusesWithTheReadersTexts) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Columns count from 1 and point at the cause: a wrong value or a repeated key at its first
    // character, a missing field or a wrong array length at the closing bracket. In {"version":
    // -1} the value starts at column 13; in the six-element `global` array the error is at column
    // 47, the closing bracket, not at the sixth element in column 43. A whole number written as
    // 1e0 still counts as floating-point.
    const Case cases[] = {
        // The text itself.
        {"", "empty text, expected a JSON value at line 1 column 1"},
        {"\xEF\xBB\xBF{}", "byte-order mark before the JSON value at line 1 column 1"},
        {"{}\n{}", "trailing characters after the JSON value at line 2 column 1"},
        {"{\n  \"global\": {\n    \"auto_paste\": true,", "unexpected end of text, expected a string key at line 3 column 24"},
        // Fields given twice, and required fields left out.
        {R"({"global": {"auto_paste": true, "auto_paste": false}})",
         "duplicate field `auto_paste` at line 1 column 33"},
        {"{\"version\": 1,\n \"version\": 1}", "duplicate field `version` at line 2 column 2"},
        {R"({"transforms": {"t": {"hotkey": "Ctrl+X"}}})", "missing field `enabled` at line 1 column 41"},
        {R"({"plugins": {"p": {"settings": {}}}})", "missing field `enabled` at line 1 column 34"},
        // Types.
        {R"({"version": -1})", "invalid value: integer -1, expected an unsigned 32-bit integer at line 1 column 13"},
        {R"({"version": 1.5})",
         "invalid type: floating-point number 1.5, expected an unsigned 32-bit integer at line 1 column 13"},
        {R"({"version": 1e0})",
         "invalid type: floating-point number 1.0, expected an unsigned 32-bit integer at line 1 column 13"},
        {R"({"version": "1"})",
         "invalid type: string \"1\", expected an unsigned 32-bit integer at line 1 column 13"},
        {R"({"version": 4294967296})",
         "invalid value: integer 4294967296, expected an unsigned 32-bit integer at line 1 column 13"},
        {R"({"global": null})", "invalid type: null, expected struct GlobalSettings at line 1 column 12"},
        {R"({"global": {"play_sound": 1}})", "invalid type: integer 1, expected a boolean at line 1 column 27"},
        {R"({"transforms": []})", "invalid type: array, expected a map at line 1 column 16"},
        {R"({"transforms": {"t": {"enabled": null}}})", "invalid type: null, expected a boolean at line 1 column 34"},
        {R"({"transforms": {"t": {"enabled": true, "hotkey": 5}}})",
         "invalid type: integer 5, expected a string or null at line 1 column 50"},
        {R"({"plugins": {"p": true}})", "invalid type: boolean true, expected struct PluginConfig at line 1 column 19"},
        {R"({"plugins": {"p": {"enabled": true, "settings": null}}})",
         "invalid type: null, expected a map at line 1 column 49"},
        {R"({"ai": {"providers": null}})", "invalid type: null, expected a map at line 1 column 22"},
        {R"({"ai": {"providers": {"p": "x"}}})",
         "invalid type: string \"x\", expected struct AiProviderConfig at line 1 column 28"},
        {R"({"ai": {"providers": {"p": {"name": null}}}})",
         "invalid type: null, expected a string at line 1 column 37"},
        {R"({"ai": 1})", "invalid type: integer 1, expected struct AiConfig at line 1 column 8"},
        {R"("config")", "invalid type: string \"config\", expected struct AppConfig at line 1 column 1"},
        // Array forms too short or too long.
        {R"({"transforms": {"t": [false]}})",
         "invalid length 1, expected struct TransformConfig with 2 elements at line 1 column 28"},
        {R"({"plugins": {"p": []}})", "invalid length 0, expected struct PluginConfig with 2 elements at line 1 column 20"},
        {R"({"ai": []})", "invalid length 0, expected struct AiConfig with 3 elements at line 1 column 9"},
        {R"({"global": [true, true, true, true, true, true]})",
         "invalid length 6, expected struct GlobalSettings with 5 elements at line 1 column 47"},
        {R"({"ai": {"providers": {"p": ["n", true, null, 1]}}})",
         "invalid length 4, expected struct AiProviderConfig with 3 elements at line 1 column 47"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.error) << c.text;
}

TEST(ConfigJson, NestingIsLimitedWhereverItStands) {
    auto nested = [](std::size_t levels) {
        return std::string(levels, '[') + std::string(levels, ']');
    };
    // The outermost object and the settings map are levels 1 and 4 of the file.
    auto in_settings = [&](std::size_t levels) {
        return R"({"plugins": {"p": {"enabled": true, "settings": {"k": )" + nested(levels) + "}}}}";
    };
    // The settings map is level 4, so 123 arrays reach level 127 and pass, while the 124th is
    // level 128. Column 178 is that bracket: 54 characters stand before the arrays, and 54 + 124 =
    // 178.
    EXPECT_EQ(outcome(in_settings(123)), "ok");
    EXPECT_EQ(outcome(in_settings(124)), "nesting of 128 levels or more at line 1 column 178");
    // The limit holds for skipped values too. They start one level below the outermost object, so
    // 126 arrays reach level 127 and 127 reach 128.
    EXPECT_EQ(outcome(R"({"unknown": )" + nested(126) + "}"), "ok");
    EXPECT_NE(outcome(R"({"unknown": )" + nested(127) + "}"), "ok");
}

TEST(ConfigJson, WritesEveryFieldInOrderAndMapsInKeyOrder) {
    AppConfig config;
    config.version = 7;
    config.global = {true, false, false, true, false};
    // Entries are put in against the key order, slug before html_to_markdown and b before a, so
    // the expected text shows that the output is sorted.
    config.put_transform_config("slug", {true, "Ctrl+Alt+S"});
    config.put_transform_config("html_to_markdown", {false, std::nullopt});
    config.plugins["demo"] = PluginConfig{
        false, {{"name", "x"}, {"limits", nlohmann::json::parse(R"({"b": -3, "a": [1, 2.5, {}]})")}}};
    config.ai = {"openai", true, {{"openai", {"openai", true, std::nullopt}}}};
    // Optional fields without a value appear as null, an empty object stays on one line, and there
    // is no newline after the last brace.
    const std::string expected = R"({
  "version": 7,
  "global": {
    "auto_paste": true,
    "show_notifications": false,
    "start_on_login": false,
    "show_in_dock": true,
    "play_sound": false
  },
  "transforms": {
    "html_to_markdown": {
      "enabled": false,
      "hotkey": null
    },
    "slug": {
      "enabled": true,
      "hotkey": "Ctrl+Alt+S"
    }
  },
  "plugins": {
    "demo": {
      "enabled": false,
      "settings": {
        "limits": {
          "a": [
            1,
            2.5,
            {}
          ],
          "b": -3
        },
        "name": "x"
      }
    }
  },
  "ai": {
    "default_provider": "openai",
    "enabled": true,
    "providers": {
      "openai": {
        "name": "openai",
        "api_key_set": true,
        "model": null
      }
    }
  }
})";
    EXPECT_EQ(config_file_text(config), expected);
    EXPECT_EQ(parsed(expected), config);
}

TEST(ConfigJson, PluginSettingsKeepTheirValues) {
    // Keys in byte order at every level; integers stay integers, floats read back the same.
    AppConfig config = parsed(R"({"plugins": {"p": {"enabled": true, "settings": {
        "z": {"\u00e9": 1, "Z": 2, "a": 3}, "big": 18446744073709551615, "neg": -9007199254740993,
        "f": 0.1, "e": 1e300, "whole": 100.0, "list": [{"b": null, "a": false}]}}}})");
    std::string text = config_file_text(config);
    // Byte order puts Z (0x5A) before a (0x61) and é, whose UTF-8 form starts with 0xC3, last. The
    // letter is written as itself, not as an escape.
    EXPECT_NE(text.find("\"Z\": 2,\n          \"a\": 3,\n          \"\u00e9\": 1"), std::string::npos) << text;
    EXPECT_NE(text.find("\"big\": 18446744073709551615"), std::string::npos) << text;
    EXPECT_NE(text.find("\"neg\": -9007199254740993"), std::string::npos) << text;
    EXPECT_NE(text.find("\"a\": false,\n            \"b\": null"), std::string::npos) << text;
    AppConfig again = parsed(text);
    EXPECT_EQ(again, config);
    EXPECT_EQ(again.plugins.at("p").settings.at("f").get<double>(), 0.1);
    EXPECT_EQ(again.plugins.at("p").settings.at("e").get<double>(), 1e300);
    // 100.0 must not come back as the integer 100, so the writer has to keep it recognisable as a
    // float.
    EXPECT_TRUE(again.plugins.at("p").settings.at("whole").is_number_float());
    EXPECT_EQ(config_file_text(again), text);
}

TEST(ConfigJson, StringsAreEscapedAsTheFileFormatSays) {
    AppConfig config;
    config.put_transform_config("a\"b\\c/d", {true, std::string("\b\t\n\f\r\x01\x1f\x7f \u00e9\U0001F600")});
    std::string text = config_file_text(config);
    EXPECT_NE(text.find(R"("a\"b\\c/d": {)"), std::string::npos) << text;
    EXPECT_NE(text.find("\"hotkey\": \"\\b\\t\\n\\f\\r\\u0001\\u001f\x7f \u00e9\U0001F600\""), std::string::npos)
        << text;
    EXPECT_EQ(parsed(text), config);
}

TEST(ConfigJson, GlobalSettingsAsCompactJson) {
    EXPECT_EQ(GlobalSettings{}.to_json_value(),
              R"({"auto_paste":false,"show_notifications":true,"start_on_login":false,"show_in_dock":false,"play_sound":false})");
    EXPECT_EQ((GlobalSettings{true, false, true, false, true}.to_json_value()),
              R"({"auto_paste":true,"show_notifications":false,"start_on_login":true,"show_in_dock":false,"play_sound":true})");
}

TEST(ConfigJson, HasApiKeyFollowsTheDefaultProvidersFlag) {
    ConfigMap<AiProviderConfig> with_key{{"openai", {"openai", true, std::nullopt}}, {"other", {"other", false, {}}}};
    struct Case {
        AiConfig ai;
        bool expected;
    };
    // One condition is missing in each false case: AI switched on, a default provider named, that
    // provider present in the map, and its key flag set. `missing` has no entry, which must give
    // false and not an error.
    const Case cases[] = {
        {{"openai", false, with_key}, false},  // AI off, whatever the providers hold
        {{std::nullopt, true, with_key}, false},
        {{"missing", true, with_key}, false},
        {{"other", true, with_key}, false},
        {{"openai", true, {}}, false},
        {{"openai", true, with_key}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.ai.has_api_key(), c.expected) << c.ai.default_provider.value_or("none") << " " << c.ai.enabled;
    }
}

TEST(ConfigJson, RecordsSentAsPlainJson) {
    // A value that is already parsed carries no positions, so the errors have the same wording as
    // in a file but without line and column.
    auto settings = [](const char* text) { return read_global_settings(nlohmann::json::parse(text)); };
    EXPECT_EQ(settings("{}").value(), GlobalSettings{});
    EXPECT_EQ(settings(R"({"auto_paste": true, "other": 1})").value(), (GlobalSettings{.auto_paste = true}));
    EXPECT_EQ(settings("[true]").value(), (GlobalSettings{.auto_paste = true}));
    EXPECT_EQ(json_error_text(settings(R"({"auto_paste": "yes"})").error()),
              "invalid type: string \"yes\", expected a boolean");
    EXPECT_EQ(json_error_text(settings("[true, true, true, true, true, true]").error()),
              "invalid length 6, expected struct GlobalSettings with 5 elements");
    EXPECT_EQ(json_error_text(settings("5").error()), "invalid type: integer 5, expected struct GlobalSettings");

    auto ai = [](const char* text) { return read_ai_config(nlohmann::json::parse(text)); };
    EXPECT_EQ(ai(R"({"enabled": true})").value(), (AiConfig{std::nullopt, true, {}}));
    EXPECT_EQ(ai(R"({"providers": {"p": {}}, "default_provider": null})").value().providers.at("p"),
              AiProviderConfig{});
    // Two of three elements suffice, since `providers` defaults to an empty map; the empty array
    // below is refused because default_provider has to be given in array form.
    EXPECT_EQ(ai(R"(["openai", true])").value(), (AiConfig{"openai", true, {}}));
    EXPECT_EQ(json_error_text(ai(R"({"enabled": "true"})").error()),
              "invalid type: string \"true\", expected a boolean");
    EXPECT_EQ(json_error_text(ai("[]").error()), "invalid length 0, expected struct AiConfig with 3 elements");
    EXPECT_EQ(json_error_text(ai(R"({"providers": {"p": {"model": 1}}})").error()),
              "invalid type: integer 1, expected a string or null");
}

// The argument reading every command shares: the exact texts of the argument
// error, per kind of argument, per command.
#include <gtest/gtest.h>

#include "command_fixture.h"
#include "commands/args.h"

using namespace varnel;
using commands::Answer;
using nlohmann::json;
using varnel::testing::CommandTest;

namespace {

std::string arg_error(const std::string& command, const std::string& key, const std::string& reason) {
    return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}
std::string missing(const std::string& command, const std::string& key) {
    return arg_error(command, key, "command " + command + " missing required key " + key);
}

using Arguments = CommandTest;

}  // namespace

TEST(ArgumentReader, FoundValueForms) {
    struct Case {
        json value;
        std::string found;
    };
    const Case cases[] = {
        {nullptr, "null"},
        {true, "boolean `true`"},
        {false, "boolean `false`"},
        {5, "integer `5`"},
        {-5, "integer `-5`"},
        {18446744073709551615ull, "integer `18446744073709551615`"},
        {1.5, "floating point `1.5`"},
        {5.0, "floating point `5.0`"},
        {1e300, "floating point `1e300`"},
        {"abc", "string \"abc\""},
        {"say \"hi\"\n", R"(string "say \"hi\"\n")"},
        {std::string(100, 'a'), "string \"" + std::string(60, 'a') + "\"..."},
        {json::array({1, 2}), "sequence"},
        {json::object(), "map"},
    };
    for (const auto& c : cases) EXPECT_EQ(commands::args::found_value(c.value), c.found) << c.value.dump();
}

TEST(ArgumentReader, KindsTakeTheirValuesAndReportTheFirstFailingKeyOnly) {
    namespace a = commands::args;
    json args = {{"text", "t"}, {"flag", true}, {"none", nullptr}, {"any", json::array({1})}};
    auto all = a::read("cmd", args, a::Text{"text"}, a::Boolean{"flag"}, a::OptionalText{"none"},
                       a::OptionalText{"absent"}, a::AnyValue{"any"});
    ASSERT_TRUE(all) << all.error();
    auto& [text, flag, none, absent, any] = *all;
    EXPECT_EQ(text, "t");
    EXPECT_TRUE(flag);
    EXPECT_EQ(none, std::nullopt);
    EXPECT_EQ(absent, std::nullopt);
    EXPECT_EQ(*any, json::array({1}));

    // The first key is wrong and the second absent: only the first is reported.
    auto first = a::read("cmd", json{{"text", 5}}, a::Text{"text"}, a::Boolean{"flag"});
    EXPECT_EQ(first.error(), arg_error("cmd", "text", "invalid type: integer `5`, expected a string"));
    // An argument value that is not an object has no keys.
    for (const auto& not_object : {json(nullptr), json("text"), json::array({"t"}), json(3)}) {
        auto read = a::read("cmd", not_object, a::OptionalText{"opt"}, a::Text{"text"});
        EXPECT_EQ(read.error(), missing("cmd", "text")) << not_object.dump();
    }
}

// Every command with arguments: each key absent, then of a wrong type, after the
// keys before it were given well. None of these changes the configuration file.
TEST_F(Arguments, EveryCommandRefusesAMissingOrMistypedKey) {
    enum Kind { Text, Optional, Boolean, Any, Record };
    struct Key {
        std::string name;
        Kind kind;
    };
    struct Command {
        std::string name;
        std::vector<Key> keys;
    };
    const Command commands_with_keys[] = {
        {"validate_hotkey", {{"hotkey", Text}}},
        {"set_transform_hotkey", {{"transformId", Text}, {"hotkey", Optional}}},
        {"search_transforms", {{"query", Text}}},
        {"is_transform_coming_soon", {{"transformId", Text}}},
        {"execute_transform", {{"transformId", Text}, {"content", Text}}},
        {"set_transform_enabled", {{"transformId", Text}, {"enabled", Boolean}}},
        {"set_setting", {{"key", Text}, {"value", Any}}},
        {"set_settings", {{"settings", Record}}},
        {"set_ai_config", {{"config", Record}}},
        {"set_ai_api_key", {{"provider", Text}, {"apiKey", Text}}},
        {"clear_ai_api_key", {{"provider", Text}}},
        {"set_custom_api_config", {{"config", Record}}},
        {"test_custom_api",
         {{"url", Text},
          {"method", Text},
          {"authHeader", Optional},
          {"authValue", Optional},
          {"queryParam", Optional},
          {"bodyTemplate", Optional}}},
        {"get_plugin_details", {{"pluginId", Text}}},
        {"set_plugin_enabled", {{"pluginId", Text}, {"enabled", Boolean}}},
        {"get_pack", {{"packId", Text}}},
        {"write_clipboard", {{"content", Text}}},
    };
    const std::string before = config_text();
    for (const auto& command : commands_with_keys) {
        json args = json::object();
        for (const auto& key : command.keys) {
            const std::string& c = command.name;
            auto absent = call(c, args);
            if (key.kind == Optional) {
                EXPECT_EQ(absent.text.find("invalid args `" + key.name + "`"), std::string::npos) << c;
            } else {
                EXPECT_EQ(absent, Answer::error(missing(c, key.name))) << c;
            }
            args[key.name] = 5;
            auto mistyped = call(c, args);
            switch (key.kind) {
                case Text:
                case Optional:
                    EXPECT_EQ(mistyped, Answer::error(arg_error(c, key.name, "invalid type: integer `5`, expected a string")))
                        << c;
                    break;
                case Boolean:
                    EXPECT_EQ(mistyped,
                              Answer::error(arg_error(c, key.name, "invalid type: integer `5`, expected a boolean")))
                        << c;
                    break;
                case Record:
                    EXPECT_TRUE(mistyped.text.starts_with(arg_error(c, key.name, "invalid type: integer ")))
                        << c << ": " << mistyped.text;
                    break;
                case Any:
                    EXPECT_EQ(mistyped.text.find("invalid args"), std::string::npos) << c;
                    break;
            }
            args[key.name] = key.kind == Boolean ? json(true) : json("x");
        }
    }
    EXPECT_EQ(config_text(), before);
}

TEST_F(Arguments, NullSnakeCaseAndExtraKeys) {
    const std::string before = config_text();
    EXPECT_EQ(call("validate_hotkey", {{"hotkey", nullptr}}),
              Answer::error(arg_error("validate_hotkey", "hotkey", "invalid type: null, expected a string")));
    EXPECT_EQ(call("set_transform_enabled", {{"transform_id", "clean_text"}, {"enabled", false}}),
              Answer::error(missing("set_transform_enabled", "transformId")));
    EXPECT_EQ(call("set_transform_enabled", {{"transformId", "clean_text"}, {"enabled", "true"}}),
              Answer::error(arg_error("set_transform_enabled", "enabled",
                                      "invalid type: string \"true\", expected a boolean")));
    EXPECT_EQ(config_text(), before);
    // Keys nobody declared never matter.
    EXPECT_TRUE(call("validate_hotkey", {{"hotkey", "ctrl+a"}, {"extra", json::array()}}).ok);
    // An optional text that is null or absent is none: the call goes on to its body.
    for (const auto& args : {json{{"transformId", "x"}}, json{{"transformId", "x"}, {"hotkey", nullptr}}}) {
        EXPECT_EQ(call("set_transform_hotkey", args), Answer::error("Command set_transform_hotkey is not built yet"));
    }
    EXPECT_EQ(call("test_custom_api", {{"url", "http://127.0.0.1:1/"}, {"method", "GET"}}),
              Answer::error("Command test_custom_api is not built yet"));
}

// Records passed whole are read by their record reader, whose text is the reason.
TEST_F(Arguments, RecordArgumentsCarryTheReadersText) {
    const std::string before = config_text();
    const std::pair<json, std::string> cases[] = {
        {json{{"auto_paste", "yes"}}, "invalid type: string \"yes\", expected a boolean, for key `auto_paste`"},
        {json::array({true, false, true, false, true, true}), "invalid length 6, expected struct GlobalSettings with 5 elements"},
        {json("x"), "invalid type: string \"x\", expected struct GlobalSettings"},
        {nullptr, "invalid type: null, expected struct GlobalSettings"},
    };
    for (const auto& [settings, reason] : cases) {
        EXPECT_EQ(call("set_settings", {{"settings", settings}}),
                  Answer::error(arg_error("set_settings", "settings", reason)));
    }
    EXPECT_EQ(call("set_ai_config", {{"config", {{"providers", nullptr}}}}),
              Answer::error(arg_error("set_ai_config", "config", "invalid type: null, expected a map, for key `providers`")));
    EXPECT_EQ(call("set_custom_api_config", {{"config", json::object()}}),
              Answer::error(arg_error("set_custom_api_config", "config", "missing field `url`")));
    EXPECT_EQ(config_text(), before);
}

// Outsized arguments are read like any others, and answered.
TEST_F(Arguments, HugeTextsAndManyKeys) {
    const std::string before = config_text();
    json many = json::object();
    for (int i = 0; i < 10000; ++i) many["key" + std::to_string(i)] = i;
    EXPECT_EQ(call("set_transform_enabled", many), Answer::error(missing("set_transform_enabled", "transformId")));
    many["key"] = "auto_paste ";
    many["value"] = true;
    EXPECT_EQ(call("set_setting", many), Answer::error("Unknown setting: auto_paste "));

    const std::string huge(8 << 20, 'k');
    EXPECT_EQ(call("set_transform_enabled", {{"transformId", huge}, {"enabled", huge}}),
              Answer::error(arg_error("set_transform_enabled", "enabled",
                                      "invalid type: string \"" + std::string(60, 'k') + "\"..., expected a boolean")));
    EXPECT_EQ(call("set_transform_enabled", {{"transformId", huge}, {"enabled", true}}),
              Answer::error("Transform not found: " + huge));
    EXPECT_EQ(config_text(), before);
}

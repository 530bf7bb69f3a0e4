// The program against its contract (src/contract/commands.json): the dispatcher
// serves its commands, the bodies read its argument names, and every answer is
// exactly its record, keys in order.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "command_fixture.h"
#include "commands/dispatcher.h"
#include "schema.h"

using namespace varnel;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

namespace fs = std::filesystem;

const contract::Schema& schema() {
    static const contract::Schema loaded = [] {
        std::ifstream in(VARNEL_CONTRACT_FILE);
        auto read = contract::read_schema(json::parse(in));
        if (!read) throw std::runtime_error(read.error());
        return *read;
    }();
    return loaded;
}

std::vector<const contract::Command*> dispatched() {
    std::vector<const contract::Command*> list;
    for (const auto& command : schema().commands) {
        if (command.dispatched) list.push_back(&command);
    }
    return list;
}

// A value of the type that its reader takes.
json sample(const contract::Type& type) {
    using K = contract::Type::Kind;
    switch (type.kind) {
        case K::Boolean: return true;
        case K::Text: return "x";
        case K::Number: return 1;
        case K::Literal: return type.name;
        case K::List: return json::array();
        case K::Map: return json::object();
        case K::OneOf: return sample(type.parts[0]);
        case K::Named:
            if (const auto* alias = schema().alias(type.name)) return sample(alias->type);
            {
                json object = json::object();
                for (const auto& field : schema().all_fields(*schema().record(type.name))) {
                    object[field.key] = sample(field.type);
                }
                return object;
            }
        case K::Null:
        case K::Unknown: return nullptr;
    }
    return nullptr;
}

class Contract : public varnel::testing::CommandTestOnFiles {};

}  // namespace

TEST(ContractSchema, DispatcherServesExactlyTheContractsCommandsWithTheirSyncFlags) {
    std::set<std::pair<std::string, bool>> table, wanted;
    for (const auto& spec : commands::command_table()) table.emplace(spec.name, spec.sync);
    for (const auto* command : dispatched()) wanted.emplace(command->name, command->sync);
    EXPECT_EQ(table, wanted);
    EXPECT_EQ(commands::command_table().size(), 30u);
}

// A missing required argument is refused under the contract's name for it, once the
// arguments before it are there.
TEST_F(Contract, BodiesReadTheArgumentsTheContractNames) {
    start();
    for (const auto* command : dispatched()) {
        json args = json::object();
        for (const auto& arg : command->args) {
            if (!arg.may_be_absent) {
                auto answer = call(command->name, args);
                EXPECT_FALSE(answer.ok) << command->name << " without " << arg.key;
                EXPECT_TRUE(answer.text.starts_with("invalid args `" + arg.key + "` for command `" + command->name + "`"))
                    << command->name << ": " << answer.text;
            }
            args[arg.key] = sample(arg.type);
        }
    }
}

// Every command answers the record the contract names, exactly: no key more, none
// missing, in the contract's order. Every command of the contract has a call here.
TEST_F(Contract, EveryAnswerIsExactlyItsRecord) {
    fs::create_directories(home.config_dir());
    fs::copy(fs::path(VARNEL_TEST_FIXTURES) / "plugins", home.config_dir() / "plugins", fs::copy_options::recursive);
    start();
    desktop->clipboard = "a,b\n1,2";
    const std::vector<std::pair<std::string, json>> calls = {
        {"validate_hotkey", {{"hotkey", "ctrl+shift+k"}}},
        {"set_transform_hotkey", {{"transformId", "csv_to_json"}, {"hotkey", "ctrl+shift+k"}}},
        {"get_transforms", json::object()},
        {"search_transforms", {{"query", "csv"}}},
        {"get_transforms_by_pack", json::object()},
        {"is_transform_coming_soon", {{"transformId", "csv_to_json"}}},
        {"execute_transform", {{"transformId", "csv_to_json"}, {"content", "a,b\n1,2"}}},
        {"get_last_result", json::object()},
        {"set_transform_enabled", {{"transformId", "csv_to_json"}, {"enabled", false}}},
        {"get_settings", json::object()},
        {"set_setting", {{"key", "auto_paste"}, {"value", true}}},
        {"set_settings", {{"settings", sample(contract::Type{contract::Type::Kind::Named, "GlobalSettings", {}})}}},
        {"get_version", json::object()},
        {"set_ai_config", {{"config", {{"default_provider", "openai"}, {"enabled", true},
                                       {"providers", {{"openai", {{"name", "OpenAI"}, {"model", "m1"}}}}}}}}},
        {"set_ai_api_key", {{"provider", "openai"}, {"apiKey", "k"}}},
        {"get_ai_config", json::object()},
        {"clear_ai_api_key", {{"provider", "openai"}}},
        {"set_custom_api_config", {{"config", {{"url", "https://example.test"}, {"method", "POST"},
                                               {"api_key_header", "Authorization"}, {"api_key", ""},
                                               {"template", "{{content}}"}, {"response_path", nullptr},
                                               {"headers", {{"X-A", "b"}}}}}}},
        {"get_custom_api_config", json::object()},
        {"get_plugins", json::object()},
        {"get_plugin_details", {{"pluginId", "text-tools"}}},
        {"set_plugin_enabled", {{"pluginId", "text-tools"}, {"enabled", false}}},
        {"get_packs", json::object()},
        {"get_pack", {{"packId", "core_free"}}},
        {"read_clipboard", json::object()},
        {"write_clipboard", {{"content", "x"}}},
        {"trigger_paste", json::object()},
        {"show_settings", json::object()},
        {"hide_settings", json::object()},
    };
    std::set<std::string> called;
    for (const auto& [name, args] : calls) {
        const contract::Command* command = nullptr;
        for (const auto* candidate : dispatched()) {
            if (candidate->name == name) command = candidate;
        }
        ASSERT_NE(command, nullptr) << name << " is not in the contract";
        called.insert(name);
        auto answer = call(name, args);
        ASSERT_TRUE(answer.ok) << name << ": " << answer.text.substr(0, 300);
        auto value = ordered_json::parse(answer.text);
        EXPECT_EQ(contract::misfit(schema(), command->answer, value, true), "") << name << ": " << answer.text.substr(0, 300);
    }
    // test_custom_api answers whatever the endpoint sends; it is the one left out.
    EXPECT_EQ(called.size() + 1, dispatched().size());
}

TEST(ContractSchema, ExactCheckRefusesExtraMissingAndReorderedKeys) {
    contract::Type validation{contract::Type::Kind::Named, "HotkeyValidation", {}};
    auto fits = [&](const char* text) { return contract::misfit(schema(), validation, ordered_json::parse(text), true); };
    EXPECT_EQ(fits(R"({"valid":true,"normalized":"A","display":"a","error":null})"), "");
    EXPECT_EQ(fits(R"({"valid":true,"display":"a","normalized":"A","error":null})"), "`normalized`: out of order");
    EXPECT_EQ(fits(R"({"valid":true,"normalized":"A","display":"a"})"), "`error`: missing");
    EXPECT_EQ(fits(R"({"valid":true,"normalized":"A","display":"a","error":null,"more":1})"),
              "`answer`: keys that HotkeyValidation has not");
    EXPECT_EQ(fits(R"({"valid":true,"normalized":"A","display":"a","error":"secret"})"), "");
    EXPECT_EQ(fits(R"({"valid":"secret","normalized":"A","display":"a","error":null})"), "`valid`: expected a boolean");
}

// The invoke tool as a process, on a temporary configuration folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>

#include "base/version.h"
#include "common/files.h"
#include "common/run_tool.h"
#include "common/temp_config.h"

namespace {

using varnel::testing::read_file;

// getline drops the line break and still returns a last line that has none, so output with or
// without a final newline gives the same count. Empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs the tool without a display, whatever the machine running the tests has.
class Invoke : public ::testing::Test {
protected:
    Invoke() {
        // Copied into a string before unsetenv, which may invalidate the pointer that getenv
        // returned. The tool inherits this environment, so the variable has to be gone before the
        // first run.
        if (const char* display = std::getenv("DISPLAY")) display_ = display;
        unsetenv("DISPLAY");
    }
    ~Invoke() override {
        if (display_) setenv("DISPLAY", display_->c_str(), 1);
    }
    // Each call starts a new process and feeds it the whole input, so nothing passes from one run
    // to the next except through files. That makes a second run a restart.
    varnel::testing::ToolRun run(const std::string& input) { return varnel::testing::run_program({VARNEL_INVOKE}, input); }
    std::string config_text() const { return read_file(home.config_dir() / "config.json"); }

    // gtest builds a new fixture object for each test, so each test has a TempConfigHome of its
    // own.
    varnel::testing::TempConfigHome home;

private:
    // Empty when the variable was not set at all. A variable set to an empty text is kept as such,
    // and the destructor restores it.
    std::optional<std::string> display_;
};

}  // namespace

TEST_F(Invoke, AnswersEveryLineInOrderAndGoesOnAfterBadOnes) {
    // The local variable run hides the method of the same name, even in its own initializer, so
    // the call needs this->.
    auto run = this->run({R"({"cmd":"get_version"})"
                    "\n"
                    R"({"cmd":"set_setting","args":{"key":"auto_paste","value":true}})"
                    "\n"
                    R"({"cmd":"get_settings","args":{}})"
                    "\n"
                    "not json\n"
                    "\n"
                    R"({"cmd":"Get_Version"})"
                    "\n"
                    R"([1, 2])"
                    "\n"
                    R"({"cmd":"set_transform_enabled","args":{"transformId":5}})"
                    "\n"
                    R"({"cmd":"validate_hotkey","args":{"hotkey":"cmd+alt+1"}})"
                    "\n"
                    R"({"cmd":"read_clipboard"})"
                    "\n"
                    R"({"cmd":"get_transforms_by_pack"})"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto lines = lines_of(run.out);
    // Ten calls, ten answers: the empty line that follows "not json" in the input gets none.
    ASSERT_EQ(lines.size(), 10u) << run.out;
    const std::string settings =
        R"({"auto_paste":true,"show_notifications":true,"start_on_login":false,"show_in_dock":false,"play_sound":false})";
    EXPECT_EQ(lines[0], R"({"ok":true,"value":")" + std::string(varnel::kVersion) + R"("})");
    // set_setting answers with the complete settings, not just the changed one, and the next call
    // sees the change within the same process.
    EXPECT_EQ(lines[1], R"({"ok":true,"value":)" + settings + "}");
    EXPECT_EQ(lines[2], R"({"ok":true,"value":)" + settings + "}");
    EXPECT_TRUE(lines[3].starts_with(R"({"ok":false,"error":"Invalid JSON: )")) << lines[3];
    // Command names are case-sensitive.
    EXPECT_EQ(lines[4], R"({"ok":false,"error":"Command Get_Version not found"})");
    EXPECT_EQ(lines[5],
              R"({"ok":false,"error":"A call is an object {\"cmd\": NAME, \"args\": VALUE} whose \"cmd\" is a string"})");
    // The call also lacks "enabled", but the wrong type of transformId is what gets reported.
    EXPECT_EQ(lines[6], R"({"ok":false,"error":"invalid args `transformId` for command `set_transform_enabled`: )"
                        R"(invalid type: integer `5`, expected a string"})");
    // The normalized form reorders the modifiers and calls cmd Meta; the display form shows the
    // same key as Win.
    EXPECT_EQ(lines[7], R"({"ok":true,"value":{"valid":true,"normalized":"Alt+Meta+1","display":"Alt+Win+1","error":null}})");
    // Depends on the fixture having removed DISPLAY; otherwise the answer would vary with the
    // machine.
    EXPECT_EQ(lines[8], R"({"ok":false,"error":"Failed to read clipboard: no desktop: DISPLAY is not set"})");
    EXPECT_TRUE(lines[9].starts_with(R"({"ok":true,"value":[{"pack":{"id":"core_free",)")) << lines[9].substr(0, 200);
    // The change reached the file the program reads at start-up.
    EXPECT_NE(config_text().find(R"("auto_paste": true)"), std::string::npos) << config_text();
}

// Hostile lines: each is answered, nothing crashes, and the configuration file
// stays byte for byte as it was.
TEST_F(Invoke, BadInputIsAnsweredAndChangesNothing) {
    // Empty input means no calls and a normal exit, yet start-up still writes the file. Without
    // this run there would be nothing to compare with at the end.
    ASSERT_EQ(run("").status, 0);  // creates the default configuration
    const std::string before = config_text();
    std::string keys;
    // Yields "k0":0,"k1":1, and so on, with a trailing comma because "settings" follows in the
    // call that uses it.
    for (int i = 0; i < 10000; ++i) keys += R"("k)" + std::to_string(i) + R"(":)" + std::to_string(i) + ",";
    const std::string huge(4 << 20, 'x');
    const std::vector<std::string> calls = {
        "{\"cmd\":\"set_setting\",\"args\":{\"key\":\"auto_paste\",\"value\":\"\xff\xfe\"}}",  // invalid UTF-8
        "{\"cmd\":\"get_\xc3(\"}",
        std::string(200, '[') + std::string(200, ']'),
        R"({"cmd":"set_setting","args":{"key":")" + huge + R"(","value":true}})",
        R"({"cmd":"set_settings","args":{)" + keys + R"("settings":{"auto_paste":"yes"}}})",
        R"({"cmd":"set_settings","args":[true]})",
        R"({"cmd":"set_settings","args":null})",
        R"({"cmd":"set_transform_enabled","args":{"transformId":null,"enabled":true}})",
        R"({"cmd":"set_plugin_enabled","args":{"pluginId":"p","enabled":"false"}})",
        R"({"cmd":"execute_transform","args":{"transformId":"clean_text","content":null}})",
        R"({"cmd":"set_setting","args":{"key":"auto_paste"}})",
        R"({"cmd":"set_ai_config","args":{"config":{"enabled":"yes"}}})",
        R"({"cmd":5})",
        R"({"args":{}})",
        "\x01\x02",
    };
    std::string input;
    for (const auto& line : calls) input += line + "\n";
    auto run = this->run(input);
    ASSERT_EQ(run.status, 0) << run.err.substr(0, 2000);
    auto lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), calls.size());
    // Holds for each kind of refusal, whether the line is not JSON, the call has the wrong shape
    // or an argument has the wrong type.
    for (const auto& line : lines) EXPECT_TRUE(line.starts_with(R"({"ok":false,"error":")")) << line.substr(0, 300);
    EXPECT_TRUE(lines[0].starts_with(R"({"ok":false,"error":"Invalid JSON: )")) << lines[0];
    // The 40 bytes are the 21 of {"ok":false,"error":" plus the 17 of "Unknown setting: " plus the
    // closing quote and brace. The key thus comes back whole, without being cut.
    EXPECT_EQ(lines[3].size(), huge.size() + 40) << lines[3].substr(0, 100);  // "Unknown setting: " + the key
    // The 10000 unknown keys are passed over, and the error concerns the one argument that
    // matters. "yes" is not converted to true, and the message names the inner key.
    EXPECT_EQ(lines[4], R"({"ok":false,"error":"invalid args `settings` for command `set_settings`: invalid type: )"
                        R"(string \"yes\", expected a boolean, for key `auto_paste`"})");
    // An array as args is treated like an object without the key.
    EXPECT_EQ(lines[5], R"({"ok":false,"error":"invalid args `settings` for command `set_settings`: )"
                        R"(command set_settings missing required key settings"})");
    EXPECT_EQ(config_text(), before);
}

// The state is built as start-up builds it: saved switches and the plugins folder
// count; a configuration that cannot be read stops the tool before any call.
TEST_F(Invoke, BuildsTheStateAsStartUpDoes) {
    // Written before the tool starts, because the configuration is read at start-up. The entry
    // switches clean_text off, which the first call has to notice.
    home.write("config.json", R"({"transforms": {"clean_text": {"enabled": false, "hotkey": null}}})");
    std::filesystem::copy(std::filesystem::path(VARNEL_TEST_FIXTURES) / "plugins", home.config_dir() / "plugins",
                          std::filesystem::copy_options::recursive);
    auto run = this->run(R"({"cmd":"execute_transform","args":{"transformId":"clean_text","content":"x"}})"
                         "\n"
                         R"({"cmd":"execute_transform","args":{"transformId":"text-tools.uppercase","content":"abc"}})"
                         "\n");
    ASSERT_EQ(run.status, 0) << run.err;
    // Both answers have "ok":true. A disabled transform is an ordinary result with
    // "success":false, not a failed call, so a caller has to look at both fields. The second
    // answer shows that a transform from the copied plugins folder can be run by its id.
    EXPECT_EQ(lines_of(run.out),
              (std::vector<std::string>{
                  R"({"ok":true,"value":{"success":false,"content":null,"error":"Transform 'clean_text' is disabled","warnings":[]}})",
                  R"({"ok":true,"value":{"success":true,"content":{"content_type":"PlainText","text":"ABC","html":null},"error":null,"warnings":[]}})"}));

    // Replaces the configuration of the first run; the next run is a new process and has to read
    // this text.
    home.write("config.json", "{broken");
    auto broken = this->run(R"({"cmd":"get_version"})");
    EXPECT_EQ(broken.status, 1);
    // Not even the valid get_version call is answered, and the reason goes to the error stream, so
    // standard output holds nothing but answers.
    EXPECT_EQ(broken.out, "");
    EXPECT_TRUE(broken.err.starts_with("Failed to initialize app state: ")) << broken.err;
    // The unreadable file is left as it was and not replaced by defaults.
    EXPECT_EQ(config_text(), "{broken");
}

// A text on which the YAML parser library faults is the call's error; the tool
// goes on with the next call.
TEST_F(Invoke, AYamlTextThatFaultsTheParserIsARefusal) {
    // Built as a JSON value because the text holds line breaks and tabs. dump() escapes them,
    // which keeps the call on one line as the tool's input requires.
    nlohmann::json call = {{"cmd", "execute_transform"},
                           {"args", {{"transformId", "yaml_to_json"}, {"content", "? ?\n:\n:\t?\n\t-\n? ?:\t?"}}}};
    auto run = this->run(call.dump() + "\n" + R"({"cmd":"get_version"})" + "\n");
    ASSERT_EQ(run.status, 0) << run.err;
    auto lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    // Here the failure is that of the call, "ok":false, unlike the disabled transform, which is
    // reported inside a successful answer.
    EXPECT_EQ(lines[0], R"({"ok":false,"error":"Transform error: Invalid YAML: line 5, column 5: )"
                        R"(cannot use tab for indentation of block entry"})");
    EXPECT_TRUE(lines[1].starts_with(R"({"ok":true)")) << lines[1];
}

// The issue's sequence: switching a transform off and on (or switching Custom API
// on) keeps its default hotkey in config.json, and the next start still binds it.
TEST_F(Invoke, SwitchingTransformsKeepsTheirHotkeysAcrossARestart) {
    // The first two calls switch the same transform off and on again, so a hotkey dropped at
    // either step would be missing from the file afterwards. custom_api is only switched on.
    auto first = this->run(R"({"cmd":"set_transform_enabled","args":{"transformId":"html_to_markdown","enabled":false}})"
                           "\n"
                           R"({"cmd":"set_transform_enabled","args":{"transformId":"html_to_markdown","enabled":true}})"
                           "\n"
                           R"({"cmd":"set_transform_enabled","args":{"transformId":"custom_api","enabled":true}})"
                           "\n");
    ASSERT_EQ(first.status, 0) << first.err;
    auto saved = nlohmann::json::parse(config_text());
    // Compares the whole entry, so a hotkey saved as null or an extra field would fail as well.
    EXPECT_EQ(saved["transforms"]["html_to_markdown"], nlohmann::json({{"enabled", true}, {"hotkey", "Ctrl+Alt+H"}}));
    EXPECT_EQ(saved["transforms"]["custom_api"], nlohmann::json({{"enabled", true}, {"hotkey", "Ctrl+Alt+A"}}));

    // A second process, which knows of the first one's changes only through config.json.
    auto again = this->run(R"({"cmd":"get_transforms"})"
                           "\n");
    ASSERT_EQ(again.status, 0) << again.err;
    std::map<std::string, nlohmann::json> hotkeys;
    // With a single call the output is one JSON value, so it can be parsed whole; the line break
    // at its end is allowed whitespace.
    auto listed = nlohmann::json::parse(again.out);
    for (const auto& entry : listed["value"]) hotkeys[entry["id"]] = entry["hotkey"];
    EXPECT_EQ(hotkeys["html_to_markdown"], "Ctrl+Alt+H");
    EXPECT_EQ(hotkeys["custom_api"], "Ctrl+Alt+A");
    // null means that no hotkey is bound.
    EXPECT_EQ(hotkeys["json_to_csv"], nullptr);  // the desktop's Ctrl+Shift+V stays free
}

// The hotkey pipeline logs a failed run's error at the default level and shows it in a
// notification. Neither may quote the clipboard, which holds passwords and keys.
#include <gtest/gtest.h>

#include "common/log_capture.h"
#include "core_on_disk.h"
#include "main_fakes.h"
#include "shell/hotkey_pipeline.h"

namespace vt = varnel::testing;

// Sends broken or unconvertible clipboard texts through the hotkey pipeline with one marked value
// in each, then searches the notification and the captured log records for it. The `data.` ids
// come from a plugin manifest written to a temporary config home; the others are not declared
// there. Failures of those others are expected to begin with "Transform error: ", plugin failures
// with the transform's display name.
TEST(PipelineErrorTexts, NeitherTheLogNorTheNotificationQuotesTheClipboard) {
    vt::CoreOnDisk disk([](const vt::TempConfigHome& home) {
        home.write("plugins/data/plugin.json", R"({
          "version": 1,
          "plugin": {"id": "data", "name": "Data", "description": "", "version": "1.0.0", "author": "",
                     "homepage": null, "tags": []},
          "transforms": [
            {"id": "yaml_to_json", "name": "YAML to JSON", "input_types": ["text/plain"], "output_type": "text/plain"},
            {"id": "json_to_yaml", "name": "JSON to YAML", "input_types": ["text/plain"], "output_type": "text/plain"}
          ],
          "dependencies": []
        })");
    });
    // The checks look only for the middle part, SECRET, so a message that cuts the value short is
    // still caught if it reaches that part.
    const std::string secret = "ghpQ7x9-SECRET-k2LmN4vR8";
    struct Case {
        const char* id;
        std::string clipboard;
        const char* says;
    };
    const Case cases[] = {
        {"json_to_yaml", "{\"token\": \"" + secret + "}", "Transform error: Invalid JSON: line 1, column "},
        {"json_to_csv", "[{\"token\": " + secret + "}]", "Transform error: Invalid JSON: line 1, column "},
        {"yaml_to_json", secret + ": 1\n" + secret + ": 2\n", "Transform error: Invalid YAML: line 2, column 1: "},
        {"json_to_toml", "{\"" + secret + "\": null}", "Transform error: TOML conversion failed: "},
        {"base64_decode_text", secret, "Transform error: Invalid Base64: "},
        {"data.yaml_to_json", "token: \"" + secret + "\\q\"", "YAML to JSON: Invalid YAML: line 1, column "},
        {"data.json_to_yaml", "[\"" + secret + "\\q\"]", "JSON to YAML: Invalid JSON: line 1, column "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        vt::FakeApp app;
        app.clipboard->text = c.clipboard;
        vt::LogCapture logs;
        varnel::shell::handle_hotkey_transform(app.handle(), *disk.core, c.id);
        auto shown = app.notifier->notifications();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].body.starts_with(c.says)) << shown[0].body;
        EXPECT_EQ(shown[0].body.find("SECRET"), std::string::npos) << shown[0].body;
        EXPECT_TRUE(logs.contains("Transform execution error: ") || logs.contains("Transform failed: "));
        for (const auto& record : logs.records()) EXPECT_EQ(record.message.find("SECRET"), std::string::npos) << record.message;
    }
}

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "ai/service.h"
#include "base/size_caps.h"
#include "base/task_guard.h"
#include "builtin/run_builtin.h"
#include "common/fake_http.h"
#include "common/image_files.h"
#include "common/run_tool.h"
#include "common/temp_config.h"
#include "plugins/handlers.h"
#include "transforms/builtin/custom_api.h"
#include "transforms/builtin/script.h"

using namespace varnel::testing;
using varnel::transforms::ClipboardContent;
using varnel::testing::FakeHttpServer;

namespace {

const char* const kIds[] = {"json_to_yaml", "yaml_to_json",   "json_to_toml", "csv_to_markdown", "csv_to_sql",
                            "csv_to_json",  "json_to_php", "json_to_csharp", "json_to_csv"};

std::string alias_bomb() {
    std::string text = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
    for (char c = 'b'; c <= 'k'; ++c) {
        std::string p = "*" + std::string(1, static_cast<char>(c - 1));
        text += std::string(1, c) + ": &" + c + " [";
        for (int i = 0; i < 10; ++i) text += (i ? "," : "") + p;
        text += "]\n";
    }
    return text;
}

std::vector<std::string> hostile_texts() {
    std::string all_bytes;
    for (int i = 0; i < 256; ++i) all_bytes.push_back(static_cast<char>(i));
    return {
        std::string(2'000'000, '['),
        std::string(1'000'000, '{'),
        "{\"a\":" + std::string(200'000, '[') + std::string(200'000, ']') + "}",
        std::string(300'000, '9'),
        "[" + std::string(300'000, '9') + ".5e99999]",
        "-" + std::string(100'000, '0'),
        alias_bomb(),
        "\"\\q\" \"\\u12\" \"\\ud800\"",
        std::string("{\"a\": \"\0\", \0 }", 14),
        std::string("a,b\n\0,\"\0\"\n", 11),
        ClipboardContent::from_plain_text(all_bytes).text.value(),
        std::string(500'000, '"') + "," + std::string(500'000, ','),
        "k: " + std::string(100'000, '\'') + "\n",
        "- " + std::string(50'000, '-') + "\n" + std::string(20'000, ' ') + "x",
        std::string(100'000, '\n'),
        "&a [*a, *a]",
        "a,b\n" + std::string(100'000, 'x') + "," + std::string(100'000, '\xE2') + "\n",
    };
}

}  // namespace

// A hang is caught by the test's time-out (ctest), not by a clock here.
TEST(HostileInput, EveryTransformAnswersWithoutCrashingOrHanging) {
    for (const auto& text : hostile_texts()) {
        auto content = ClipboardContent::from_plain_text(text);
        for (const char* id : kIds) {
            Answer answer = run_builtin(id, content);
            if (answer.kind == Answer::Kind::Error) {
                EXPECT_FALSE(answer.text.empty()) << id;
            }
        }
    }
}

TEST(HostileInput, ThroughTheTool) {
    struct Case {
        const char* id;
        std::string input;
        const char* error_start;
    };
    const Case cases[] = {
        {"json_to_yaml", std::string(1'000'000, '['), "Transform error: Invalid JSON: nesting deeper than 128 levels"},
        {"yaml_to_json", alias_bomb(), "Transform error: Invalid YAML: "},
        {"json_to_php", "\"\xFF\xFE\"", ""},
    };
    for (const auto& c : cases) {
        auto run = run_transform(c.id, c.input, true);
        if (*c.error_start) {
            EXPECT_EQ(run.status, 1) << c.id;
            EXPECT_TRUE(run.err.starts_with(c.error_start)) << run.err;
        } else {
            // Invalid bytes are repaired before the transform sees them.
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, "$data = '\uFFFD\uFFFD';");
        }
    }
}

namespace {

// A header of 100,000 columns, then 100,000 one-cell rows (889 KB): an output that
// repeats the header, or pads each row to it, would reach hundreds of gigabytes.
std::string wide_and_tall_csv() {
    std::string text;
    for (int i = 0; i < 100'000; ++i) text += (i ? ",c" : "c") + std::to_string(i);
    text += '\n';
    for (int i = 0; i < 100'000; ++i) text += "1\n";
    return text;
}

// The first object has 100,000 keys, then 100,000 empty objects each need a full row.
std::string wide_then_empty_objects() {
    std::string text = "[{";
    for (int i = 0; i < 100'000; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    text += "}";
    for (int i = 0; i < 100'000; ++i) text += ",{}";
    return text + "]";
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace

// The cap most cases below run under: each input's unchecked output would be
// many times larger, or (rows times columns) hundreds of gigabytes, so a transform
// that builds first and measures after still fails, while one that stops at the
// cap does so quickly. One case keeps the real cap.
constexpr std::size_t kTestCap = std::size_t{1} << 20;

// Outputs that grow as rows times columns stop at the output cap, with a text that
// names it, before the memory is spent (three tests, so that they run side by side).
TEST(HostileInput, CsvOutputsStopAtTheCap) {
    const std::string csv = wide_and_tall_csv();
    auto content = ClipboardContent::plain(csv);
    varnel::base::ScopedOutputLimit cap(kTestCap);
    EXPECT_EQ(run_builtin("csv_to_json", csv), refusal("Output exceeds 1 MiB"));
    EXPECT_EQ(run_builtin("csv_to_sql", csv), refusal("Output exceeds 1 MiB"));
    for (auto handler : {varnel::plugins::handlers::csv_to_markdown, varnel::plugins::handlers::csv_to_sql}) {
        EXPECT_EQ(answer_of(varnel::base::run_guarded([&] { return handler(content); })),
                  error("Output exceeds 1 MiB"));
    }
    // The chart's table is counted from the text and refused before it is built.
    auto chart = builtins().get("tabular_to_chart")->execute(content);
    ASSERT_FALSE(chart);
    EXPECT_EQ(chart.error().display(), "Transform error: Chart data exceeds 1 MiB");
}

TEST(HostileInput, JsonOutputsStopAtTheCap) {
    // Every table of an array repeats its path in its header: 300 MB from 106 KB.
    // The headers come in large pieces, so this case reaches the real cap quickly.
    EXPECT_EQ(run_builtin("json_to_toml", "{\"" + std::string(100'000, 'k') + "\": [{}" + repeated(",{}", 3000) + "]}"),
              error("TOML conversion failed: output exceeds 256 MiB"));
    varnel::base::ScopedOutputLimit cap(kTestCap);
    EXPECT_EQ(run_builtin("json_to_csv", wide_then_empty_objects()), refusal("Output exceeds 1 MiB"));
    // The multi-line layout indents every element by the depth of its array: about
    // 250 bytes for each two-byte element, 5 MB here.
    auto deep_arrays = ClipboardContent::plain("{\"a\": " + std::string(126, '[') + "1" + repeated(",1", 20'000) +
                                               "]" + repeated(",0]", 125) + "}");
    auto toml = varnel::plugins::handlers::json_to_toml(deep_arrays);
    ASSERT_TRUE(toml) << toml.error().display();
    EXPECT_EQ(toml->error, "Failed to convert to TOML: output exceeds 1 MiB");
}

// The renderer needs up to about 300 bytes per input byte: larger Markdown is
// refused before it is parsed.
TEST(HostileInput, MarkdownAboveTheRenderersLimitIsRefused) {
    EXPECT_EQ(run_builtin("markdown_to_html", std::string((6 << 20) + 1, '&')), refusal("Markdown input exceeds 6 MiB"));
}

// Outputs past the cap are refused as they grow, whichever transform builds them.
Answer guarded(std::string_view id, std::string input) {
    auto content = ClipboardContent::plain(std::move(input));
    return answer_of(varnel::base::run_guarded([&] { return transform_of(id).execute(content); }));
}

// "[[[…1,1,…,1]]]": every element is indented by the depth of its lists, some
// 250 bytes each; 9,000 elements give twice the test cap.
std::string deep_long_list() {
    return std::string(127, '[') + repeated("1,", 9'000) + "1" + std::string(127, ']');
}

// Outputs that grow by a fixed factor: inputs just past the cap's share of it.
TEST(HostileInput, EscapesAndEncodingsStopAtTheCap) {
    varnel::base::ScopedOutputLimit cap(kTestCap);
    const Answer too_large = error("Output exceeds 1 MiB");
    EXPECT_EQ(guarded("escape_string", std::string(kTestCap / 2 + 1, '"')), too_large);
    const std::string base64_input(kTestCap / 4 * 3 + 3, 'a');
    EXPECT_EQ(guarded("base64_encode_text", base64_input), too_large);
    auto plugin = varnel::base::run_guarded(
        [&] { return varnel::plugins::handlers::base64_encode(ClipboardContent::plain(base64_input)); });
    EXPECT_EQ(answer_of(plugin), too_large);
}

TEST(HostileInput, DeepListsStopAtTheCap) {
    varnel::base::ScopedOutputLimit cap(kTestCap);
    const Answer too_large = error("Output exceeds 1 MiB");
    EXPECT_EQ(guarded("json_to_php", deep_long_list()), too_large);
    EXPECT_EQ(guarded("json_to_yaml", deep_long_list()), too_large);
}

TEST(HostileInput, LineByLineOutputsStopAtTheCap) {
    varnel::base::ScopedOutputLimit cap(kTestCap);
    const Answer too_large = error("Output exceeds 1 MiB");
    EXPECT_EQ(guarded("bullets_to_actions", repeated("- a\n", 100'000)), too_large);
    EXPECT_EQ(guarded("pii_redactor", repeated("a@b.cc ", 100'000)), too_large);
}

// Each reference to a footnote adds a link and a back link, some 200 bytes.
TEST(HostileInput, MarkdownFootnotesStopAtTheCap) {
    varnel::base::ScopedOutputLimit cap(kTestCap);
    EXPECT_EQ(guarded("markdown_to_html", repeated("[^1]", 10'000) + "\n\n[^1]: a\n"), error("Output exceeds 1 MiB"));
}

// Each row is padded to the header's 2,000 columns: 40 million cells from 48 KB.
TEST(HostileInput, MarkdownTableUnderAWideHeaderIsRefused) {
    std::string text = "|" + repeated("a|", 2000) + "\n|" + repeated("-|", 2000) + "\n" + repeated("x\n", 20'000);
    EXPECT_EQ(run_builtin("markdown_to_html", text), refusal("Markdown is too complex to render"));
    // A table of the same size whose rows fill the header renders.
    std::string fair = "|" + repeated("a|", 200) + "\n|" + repeated("-|", 200) + "\n" + repeated(repeated("x|", 200) + "\n", 200);
    auto rendered = run_on_text("markdown_to_html", fair);
    ASSERT_TRUE(rendered && rendered->success);
}

// Scripts that flood their outputs, close their input early, write a long error
// text, or leave a child holding the output open.
TEST(HostileInput, ScriptsThatMisbehaveEndWithTheirErrorText) {
    varnel::testing::TempConfigHome home;
    auto script = [&](const std::string& name, const std::string& body) {
        auto path = home.root() / name;
        std::ofstream(path) << body;
        return path.string();
    };
    auto run = [](const std::string& path, std::string input) {
        varnel::transforms::builtin::ScriptTransform transform(builtin_info("script_transform"), {path, {}, 60});
        return transform.execute(ClipboardContent::plain(std::move(input)));
    };
    struct Failure {
        std::string body;
        std::string input;
        std::string display;
    };
    const Failure failures[] = {
        {"exec cat /dev/zero\n", "x", "Transform error: Script output exceeds 64 MiB"},
        {"exec cat /dev/zero >&2\n", "x", "Transform error: Script error output exceeds 64 MiB"},
        {"exec 0<&-\nsleep 1\necho late\n", std::string(1 << 20, 'i'),
         "Transform error: Failed to write to script stdin: Broken pipe (os error 32)"},
    };
    for (const auto& f : failures) {
        auto result = run(script("fails.sh", f.body), f.input);
        ASSERT_FALSE(result) << f.body;
        EXPECT_EQ(result.error().display(), f.display);
    }

    // The error text keeps only the start of a long error output. (The script takes
    // its input first, so that a loaded machine cannot make the write fail first.)
    auto long_error = run(script("long.sh", "cat >/dev/null\nhead -c 5000 /dev/zero | tr '\\0' e >&2\nexit 2\n"), "x");
    ASSERT_TRUE(long_error);
    EXPECT_EQ(long_error->error, "Script exited with status 2: " + std::string(1000, 'e'));

    // The script exits while its background child holds the output open: its
    // output arrives, and the child is ended.
    auto pid_file = home.root() / "child.pid";
    auto detached = run(script("detach.sh", "sleep 60 &\necho $! > " + pid_file.string() + "\necho done\n"), "x");
    ASSERT_TRUE(detached) << detached.error().display();
    ASSERT_TRUE(detached->success) << detached->error.value_or("");
    EXPECT_EQ(detached->content->text, "done\n");
    pid_t child = 0;
    ASSERT_TRUE(std::ifstream(pid_file) >> child);
    for (int i = 0; i < 500 && ::kill(child, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(::kill(child, 0), 0) << "the background child is still running";
}

// Peers that trickle, never stop, or answer with an enormous body. The limits are
// the production ones scaled down so that the test takes seconds.
TEST(HostileInput, PeersThatTrickleOrFloodEndWithTheirErrorText) {
    using namespace std::chrono_literals;
    using varnel::testing::TricklingPeer;
    using varnel::transforms::builtin::CustomApiConfig;
    using varnel::transforms::builtin::CustomApiTransform;
    const varnel::base::http::Timeouts quick{2000ms, 500ms, 1024, 3000ms};
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100000000\r\n\r\n";
    auto transform_for = [&](std::string url, varnel::base::http::Timeouts timeouts) {
        CustomApiConfig config;
        config.url = std::move(url);
        return CustomApiTransform(builtin_info("custom_api"),
                                  std::make_shared<varnel::base::FairRwLocked<CustomApiConfig>>(config),
                                  varnel::base::http::Client(timeouts));
    };

    struct Peer {
        std::string chunk;
        std::chrono::milliseconds interval;
        std::string display;
    };
    const Peer peers[] = {
        {"x", 50ms, "Network error: error reading response body: timeout: the transfer was slower than the low-speed limit"},
        {std::string(4096, 'x'), 50ms,
         "Network error: error reading response body: timeout: the exchange took longer than its time limit"},
    };
    for (const auto& p : peers) {
        TricklingPeer peer(head, p.chunk, p.interval);
        auto transform = transform_for(peer.base_url(), quick);
        // The run holds the settings lock across the exchange: a settings change
        // made meanwhile waits for it, and the run ends.
        auto running = std::async(std::launch::async, [&] { return transform.execute(ClipboardContent::plain("t")); });
        ASSERT_TRUE(peer.wait_for_request());
        transform.set_config(CustomApiConfig::defaults());
        auto result = running.get();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().display(), p.display);
    }

    // An answer body past 64 MiB, and an error body quoted in a failure text.
    FakeHttpServer server([](const varnel::testing::SeenRequest& seen, httplib::Response& res) {
        if (seen.path == "/flood") {
            res.set_content_provider((65u << 20), "text/plain", [](size_t, size_t length, httplib::DataSink& sink) {
                std::string zeros(std::min<size_t>(length, 1 << 20), '0');
                return sink.write(zeros.data(), zeros.size());
            });
            return;
        }
        res.status = 404;
        res.set_content(std::string(20'000'000, 'e'), "text/plain");
    });
    auto flooded = transform_for(server.base_url() + "/flood", {}).execute(ClipboardContent::plain("t"));
    ASSERT_FALSE(flooded);
    EXPECT_EQ(flooded.error().display(), "Network error: error reading response body: response body exceeds 64 MiB");
    auto missing = transform_for(server.base_url() + "/missing", {}).execute(ClipboardContent::plain("t"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->error, "API request failed with status 404 Not Found: " + std::string(1000, 'e'));
}

// The AI client: a trickling peer ends as a network failure; a long error body is
// quoted by its first 1,000 characters.
TEST(HostileInput, AiPeersThatTrickleOrAnswerAtLength) {
    using namespace std::chrono_literals;
    auto settings_for = [](std::string base_url) {
        varnel::ai::ClientSettings settings;
        settings.base_url = std::move(base_url);
        settings.timeouts = {2000ms, 500ms, 1024, 3000ms};
        return settings;
    };
    varnel::testing::TricklingPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", "{", 50ms);
    varnel::ai::AiService trickled("gpt-4o-mini", settings_for(peer.base_url()));
    trickled.set_api_key("sk-test");
    auto network = trickled.chat("system", "user");
    ASSERT_FALSE(network);
    EXPECT_EQ(network.error().text(), "Network error. Please check your internet connection.");

    std::string message(2'000'000, 'm');
    FakeHttpServer server(FakeHttpServer::ok(
        nlohmann::json{{"error", {{"message", message}, {"type", "invalid_request_error"}}}}.dump(), 400));
    varnel::ai::ClientSettings patient;  // the production limits: a 2 MB body may take a while here
    patient.base_url = server.base_url();
    varnel::ai::AiService long_error("gpt-4o-mini", patient);
    long_error.set_api_key("sk-test");
    auto answer = long_error.chat("system", "user");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text(), "AI API error: " + ("invalid_request_error: " + message).substr(0, 1000));
}

// Hostile image files through every image transform: each fails with its decoder's
// message under the transform's own prefix, and an empty picture takes the paths
// the transforms have for it.
TEST(HostileInput, ImageFiles) {
    namespace images = varnel::testing::images;
    const images::Bytes png = images::png_file(images::pattern(16, 16));
    const images::Bytes pnm = {'P', '6', '\n', '1', '0', '0', ' ', '1', '0', '0', '\n', '2', '5', '5', '\n'};
    const images::Bytes jpeg = images::jpeg_file(images::pattern(64, 64));
    const std::pair<images::Bytes, std::string> broken[] = {
        {pnm, "unknown image format"},  // once decoded from unwritten memory
        {images::png_claiming(png, 8000, 8000), "PNG data ends early"},
        {images::png_claiming(png, 9000, 9000), "image too large"},
        {images::Bytes(png.begin(), png.begin() + 60), "PNG data ends early"},
        {images::Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2)),
         "JPEG data ends early"},
    };
    const std::pair<const char*, const char*> prefixes[] = {
        {"image_web_optimize", "Image optimization failed: "},
        {"background_removal", "Background removal failed: "},
        {"screenshot_to_social", "Screenshot to social failed: "},
    };
    for (const auto& [bytes, message] : broken) {
        auto content = ClipboardContent::with_image(bytes);
        for (auto [id, prefix] : prefixes) {
            EXPECT_EQ(run_builtin(id, content),
                      refusal(std::string(prefix) + "Transform error: Failed to load image: " + message));
        }
        EXPECT_EQ(run_builtin("qr_to_text", content), error("Failed to decode image: " + message));
    }

    auto empty = ClipboardContent::with_image(images::bmp_file(images::BmpSpec{0, 3, 24, 0, 40, {}, {}, {}}));
    EXPECT_EQ(run_builtin("image_web_optimize", empty),
              refusal("Image optimization failed: Transform error: Failed to encode image: image has a side of "
                      "zero pixels"));
    EXPECT_EQ(run_builtin("background_removal", empty),
              refusal("Background removal failed: Transform error: Invalid image dimensions"));
    EXPECT_EQ(run_builtin("screenshot_to_social", empty),
              refusal("Screenshot to social failed: Transform error: Invalid image dimensions"));
    EXPECT_EQ(run_builtin("qr_to_text", empty), refusal("No QR code found in image"));
}

namespace {

// Nine levels of ten aliases each: a billion "lol"s from under a kilobyte.
std::string billion_laughs() {
    std::string text = "a: &a [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n";
    for (char c = 'b'; c <= 'i'; ++c) {
        std::string alias = "*" + std::string(1, static_cast<char>(c - 1));
        text += std::string(1, c) + ": &" + c + " [" + alias;
        for (int i = 1; i < 9; ++i) text += "," + alias;
        text += "]\n";
    }
    return text;
}

}  // namespace

// YAML texts that ended the caller (a fault of the parser library), passed the
// output cap through aliases, or were refused though valid: through the tool,
// where the parser runs in its helper process.
TEST(HostileInput, YamlTextsThroughTheTool) {
    const std::string invalid = "Transform error: Invalid YAML: ";
    std::string linear_aliases = "base: &x 1\nlist:\n" + repeated("- *x\n", 100'001);
    std::string large_copies = "a: &a " + std::string(1'000'000, 'x') + "\nb:\n" + repeated("- *a\n", 99'990);
    std::string flow_list = "[" + repeated("a,", 40'000) + "a]";
    std::string numbers = "# ids\n[0";
    for (int i = 1; i < 40'000; ++i) numbers += ", " + std::to_string(i);
    numbers += "]\n";
    struct Refused {
        std::string name;
        std::string input;
        std::string error;
    };
    const Refused refused[] = {
        {"19 bytes that crashed the parser", "? ?\n:\n:\t?\n\t-\n? ?:\t?",
         invalid + "line 5, column 5: cannot use tab for indentation of block entry"},
        {"a 1 MB scalar aliased 99,990 times", large_copies,
         invalid + "line 98, column 3: aliases expand to more than 64 times the text's size"},
        {"a billion laughs", billion_laughs(),
         invalid + "line 5, column 11: aliases expand to more than 64 times the text's size"},
        {"a byte order mark inside the document", "a: 1\n\xEF\xBB\xBF" "b: 2\n",
         invalid + "line 2, column 1: a byte order mark inside the document"},
    };
    for (const auto& c : refused) {
        auto run = run_transform("yaml_to_json", c.input, true);
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.err, c.error + "\n") << c.name;
    }
    struct Read {
        std::string name;
        std::string input;
        nlohmann::json::json_pointer list;
        std::size_t entries;
    };
    const Read read[] = {
        {"100,001 aliases of one scalar", linear_aliases, nlohmann::json::json_pointer("/list"), 100'001},
        {"a top-level flow list of 40,001 entries", flow_list, nlohmann::json::json_pointer(""), 40'001},
        {"a comment, then a flow list of 40,000 numbers", numbers, nlohmann::json::json_pointer(""), 40'000},
    };
    for (const auto& c : read) {
        auto run = run_transform("yaml_to_json", c.input, true);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        auto json = nlohmann::json::parse(run.out);
        EXPECT_EQ(json.at(c.list).size(), c.entries) << c.name;
        EXPECT_EQ(json.at(c.list).back(), c.entries == 40'000 ? nlohmann::json(39'999) : json.at(c.list).front())
            << c.name;
    }
}

/*
 * Drives the custom API transform against local HTTP servers and checks the request that arrives
 * and the result made from the answer. Each request test builds a CustomApiConfig, wraps it in a
 * transform, runs text through it and looks at what FakeHttpServer recorded. A failed outcome,
 * such as a bad status or a missing URL, is a valid Result with success false, while missing text
 * and transport trouble are errors of the Result itself. The configuration sits behind a shared
 * fair lock, whose order one test forces with a parked request. The last tests cover the JSON path
 * lookup and the stored form of the configuration.
 */
#include "transforms/builtin/custom_api.h"

#include <gtest/gtest.h>

#include <future>

#include "common/fake_http.h"
#include "run_builtin.h"

using namespace varnel;
using namespace varnel::transforms;
using namespace varnel::transforms::builtin;
using varnel::testing::builtin_info;
using namespace std::chrono_literals;
using nlohmann::json;
using varnel::testing::FakeHttpServer;
using varnel::testing::RefusingPort;
using varnel::testing::SeenRequest;

namespace {

// The client gets short time limits so that the request to the hung server ends in a timeout
// within seconds.
CustomApiTransform transform_with(CustomApiConfig config) {
    return CustomApiTransform(builtin_info("custom_api"),
                              std::make_shared<base::FairRwLocked<CustomApiConfig>>(std::move(config)),
                              base::http::Client({2000ms, std::chrono::seconds(1)}));
}

// Fields other than the URL keep their defaults, so a test gets a POST with the prompt template
// unless it says otherwise. The path is appended as it stands and must begin with a slash.
CustomApiConfig config_for(const FakeHttpServer& server, std::string path = "/api") {
    CustomApiConfig config;
    config.url = server.base_url() + path;
    return config;
}

Result<TransformResult> run(const CustomApiTransform& transform, const std::string& text) {
    return transform.execute(ClipboardContent::plain(text));
}

}  // namespace

TEST(CustomApi, DefaultRecordIsNotConfigured) {
    CustomApiConfig config = CustomApiConfig::defaults();
    EXPECT_EQ(config.url, "");
    EXPECT_EQ(config.method, "POST");
    EXPECT_EQ(config.api_key_header, "Authorization");
    EXPECT_EQ(config.template_text, R"({"prompt": "{input}"})");
    EXPECT_EQ(config.template_text.size(), 21u);
    EXPECT_FALSE(config.response_path);
    EXPECT_TRUE(config.headers.empty());

    auto transform = make_custom_api(builtin_info("custom_api"));
    EXPECT_FALSE(transform->info().enabled);
    // The content without text gets the same failed outcome, not the missing text error, so the
    // URL has to be checked before the text.
    for (const auto& content : {ClipboardContent::plain("x"), ClipboardContent::with_html("<b>x</b>", std::nullopt)}) {
        auto result = transform->execute(content);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->success);
        EXPECT_EQ(result->error, "Custom API Transform is not configured. Please set the API URL in Settings.");
    }
}

TEST(CustomApi, ContentWithoutTextIsAnError) {
    FakeHttpServer server;
    auto transform = transform_with(config_for(server));
    auto result = transform.execute(ClipboardContent::with_html("<b>x</b>", std::nullopt));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), "Transform error: No text content");
    // No request may go out for content without text.
    EXPECT_EQ(server.count(), 0u);
}

// Method names are matched in any case. GET, POST, PUT, PATCH and DELETE are sent as such, and the
// other strings tried here, including HEAD, OPTIONS and the empty one, fall back to POST. GET is
// the one method sent without a body, and then without a Content-Type as well.
TEST(CustomApi, MethodsBodiesAndContentTypes) {
    FakeHttpServer server(FakeHttpServer::ok("ok", 200, "text/plain"));
    struct Case {
        std::string method;
        std::string sent;
        bool has_body;
    };
    const std::vector<Case> cases = {
        {"get", "GET", false},       {"GET", "GET", false},       {"Post", "POST", true},   {"post", "POST", true},
        {"OPTIONS", "POST", true},   {"HEAD", "POST", true},      {"", "POST", true},       {"g et", "POST", true},
        {"delete", "DELETE", true},  {"put", "PUT", true},        {"Patch", "PATCH", true},
    };
    for (const auto& c : cases) {
        CustomApiConfig config = config_for(server);
        config.method = c.method;
        auto result = run(transform_with(config), "hi");
        ASSERT_TRUE(result && result->success) << c.method;
        // run returns after the exchange is over, so the last recorded request belongs to this
        // case.
        SeenRequest seen = server.requests().back();
        EXPECT_EQ(seen.method, c.sent) << c.method;
        EXPECT_EQ(seen.target, "/api") << c.method;
        EXPECT_EQ(seen.body, c.has_body ? R"({"prompt": "hi"})" : "") << c.method;
        EXPECT_EQ(seen.values("Content-Type"),
                  c.has_body ? std::vector<std::string>{"application/json"} : std::vector<std::string>{})
            << c.method;
    }
}

// The text stands inside JSON strings: it is JSON-escaped there, and sent as it is
// when the body is declared as something other than JSON.
TEST(CustomApi, TemplatePlaceholders) {
    FakeHttpServer server(FakeHttpServer::ok("ok", 200, "text/plain"));
    // Holds the characters that JSON must escape, and both placeholders as ordinary text. The
    // expected body still contains them, so inserted text must not be searched again; replacing
    // one placeholder after the other over the whole body would expand them.
    const std::string tricky = "say \"hi\"\\\nnext\tline {input} {{content}}";
    struct Case {
        std::string template_text;
        std::map<std::string, std::string> headers;
        std::string text;
        std::string body;
    };
    const std::vector<Case> cases = {
        {R"({"prompt": "{input}"})", {}, tricky,
         R"({"prompt": "say \"hi\"\\\nnext\tline {input} {{content}}"})"},
        {R"({"a": "{input}", "b": "{{content}}"})", {}, "x", R"({"a": "x", "b": "x"})"},
        {"{input}{input}", {{"Content-Type", "text/plain"}}, "q\"", "q\"q\""},
        {"no placeholder", {}, "x", "no placeholder"},
        {R"({"t": "{input}"})", {{"Content-Type", "application/vnd.api+json; charset=utf-8"}}, "a\"b",
         R"({"t": "a\"b"})"},
        {R"({"t": "{input}"})", {}, "caf\xC3\xA9 \xF0\x9F\x98\x80", "{\"t\": \"caf\xC3\xA9 \xF0\x9F\x98\x80\"}"},
    };
    for (const auto& c : cases) {
        CustomApiConfig config = config_for(server);
        config.template_text = c.template_text;
        config.headers = c.headers;
        ASSERT_TRUE(run(transform_with(config), c.text));
        EXPECT_EQ(server.requests().back().body, c.body) << c.template_text;
    }
    // The escaped default body is valid JSON and carries the text unchanged.
    EXPECT_EQ(json::parse(server.requests()[0].body)["prompt"], tricky);
}

TEST(CustomApi, HeadersKeyAndQueryParameter) {
    FakeHttpServer server(FakeHttpServer::ok("ok", 200, "text/plain"));

    CustomApiConfig config = config_for(server);
    config.api_key_header = "X-Api-Key";
    // X-Query-Param is a setting kept among the headers: it names the query parameter and is not
    // itself sent.
    config.headers = {{"content-type", "text/plain"}, {"X-Extra", "1"}, {"X-Query-Param", "q"}};
    ASSERT_TRUE(run(transform_with(config), "t"));  // no key: no key header
    SeenRequest seen = server.requests().back();
    EXPECT_FALSE(seen.has("X-Api-Key"));
    EXPECT_FALSE(seen.has("X-Query-Param"));
    EXPECT_EQ(seen.target, "/api");  // the query pair is for GET only
    EXPECT_EQ(seen.value("X-Extra"), "1");
    auto types = seen.values("Content-Type");
    // Sorted so that the test does not depend on the order in which the two values arrive.
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<std::string>{"application/json", "text/plain"}));

    config.api_key = "secret-123";
    config.headers = {{"Content-Type", "text/plain"}};
    ASSERT_TRUE(run(transform_with(config), "t"));
    seen = server.requests().back();
    EXPECT_EQ(seen.values("X-Api-Key"), (std::vector<std::string>{"secret-123"}));  // as stored, no scheme word
    EXPECT_EQ(seen.values("Content-Type"), (std::vector<std::string>{"text/plain"}));

    // GET: the text travels as the query pair named by X-Query-Param, never as a header.
    config = config_for(server, "/search?lang=en#top");
    config.method = "GET";
    config.headers = {{"X-Query-Param", "q"}};
    ASSERT_TRUE(run(transform_with(config), "Hello, this is a test message."));
    seen = server.requests().back();
    // The pair goes after the existing query and before the fragment, which is not sent. Its value
    // is form-encoded: a comma becomes %2C and a space becomes a plus sign.
    EXPECT_EQ(seen.target, "/search?lang=en&q=Hello%2C+this+is+a+test+message.");
    EXPECT_FALSE(seen.has("X-Query-Param"));
    EXPECT_EQ(seen.body, "");

    // The URL is the URL Standard's serialisation, as in the page's trial.
    config.url = server.base_url() + "/se arch?l=\xC3\xA9";
    config.headers = {{"X-Query-Param", "q"}};
    ASSERT_TRUE(run(transform_with(config), "a b"));
    // The method is still GET from the block above. Two encodings meet in this target: the space
    // in the path becomes %20, and the one in the added pair becomes a plus sign.
    EXPECT_EQ(server.requests().back().target, "/se%20arch?l=%C3%A9&q=a+b");

    config = config_for(server, "/search?lang=en#top");
    config.method = "GET";
    config.headers = {{"X-Query-Param", ""}};  // empty: nothing is added
    ASSERT_TRUE(run(transform_with(config), "x"));
    EXPECT_EQ(server.requests().back().target, "/search?lang=en");
}

// Without a path, known places are tried, with choices[0].message.content ahead of result and text
// ahead of content. Being present is enough, so a null there gives the text null and result is not
// consulted. Strings come back bare, other values as compact JSON with sorted keys. If a path is
// set but finds nothing, the untouched body is the answer; the empty path counts as set, so
// {"result": 5} comes back whole.
TEST(CustomApi, AnswerExtraction) {
    struct Case {
        std::string body;
        std::optional<std::string> path;
        std::string text;
    };
    const std::vector<Case> cases = {
        {R"({"result": 5})", std::nullopt, "5"},
        {R"({"choices": [{"message": {"content": null}}], "result": "r"})", std::nullopt, "null"},
        {R"({"choices": [{"message": {"content": "c"}}]})", std::nullopt, "c"},
        {R"({"output": {"b": 1, "a": [true, null]}})", std::nullopt, R"({"a":[true,null],"b":1})"},
        {R"({"text": "t", "content": "c"})", std::nullopt, "t"},
        {R"({"content": "c"})", std::nullopt, "c"},
        {R"({"other": 1})", std::nullopt, R"({"other": 1})"},
        {"plain answer\n", std::nullopt, "plain answer\n"},
        {R"("a json string")", std::nullopt, R"("a json string")"},
        {R"({"result": 5})", "", R"({"result": 5})"},
        {R"({"data": {"items": ["x", "y"]}})", "data.items[1]", "y"},
        {R"({"data": 1})", "missing", R"({"data": 1})"},
        {"not json", "data", "not json"},
    };
    for (const auto& c : cases) {
        // The answer is fixed when the server is built, so each case needs its own.
        FakeHttpServer server(FakeHttpServer::ok(c.body, 200, "application/json"));
        CustomApiConfig config = config_for(server);
        config.response_path = c.path;
        auto result = run(transform_with(config), "x");
        ASSERT_TRUE(result && result->success) << c.body;
        EXPECT_EQ(result->content->text, c.text) << c.body;
    }
}

// The body follows the status in the message, and an empty body leaves the colon and space at the
// end. 302 is reported like the other statuses here, and 599, which has no standard reason phrase,
// gets a placeholder.
TEST(CustomApi, ErrorStatusesAreFailedOutcomes) {
    struct Case {
        int status;
        std::string body;
        std::string error;
    };
    const std::vector<Case> cases = {
        {404, "missing", "API request failed with status 404 Not Found: missing"},
        {500, "{\"e\":1}", "API request failed with status 500 Internal Server Error: {\"e\":1}"},
        {599, "", "API request failed with status 599 <unknown status code>: "},
        {302, "moved", "API request failed with status 302 Found: moved"},
    };
    for (const auto& c : cases) {
        FakeHttpServer server(FakeHttpServer::ok(c.body, c.status, "text/plain"));
        auto result = run(transform_with(config_for(server)), "x");
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->success);
        EXPECT_FALSE(result->content);
        EXPECT_EQ(result->error, c.error);
    }
}

TEST(CustomApi, TransportFailuresAreNetworkErrors) {
    RefusingPort refused;
    // The handler needs the server that it is passed to, which does not exist yet. It captures the
    // pointer by reference, and the pointer is set before the first request can arrive.
    FakeHttpServer* self = nullptr;
    FakeHttpServer hung([&self](const SeenRequest&, httplib::Response&) { self->park(); });
    self = &hung;
    FakeHttpServer server;

    struct Case {
        CustomApiConfig config;
        std::string prefix;
    };
    CustomApiConfig bad_header = config_for(server);
    bad_header.headers = {{"Bad Header", "v"}};
    CustomApiConfig bad_key = config_for(server);
    // Sent as it is, the line break would end the key's header and start a second one, X-Injected.
    // The whole request has to be refused.
    bad_key.api_key = "key\r\nX-Injected: 1";
    CustomApiConfig no_scheme = config_for(server);
    // Tried with POST and with GET, because GET also has to add its query pair to the URL; both
    // must report the same invalid URL.
    no_scheme.url = "127.0.0.1/api";
    CustomApiConfig get_no_scheme = no_scheme;
    get_no_scheme.method = "GET";
    get_no_scheme.headers = {{"X-Query-Param", "q"}};
    CustomApiConfig empty_key_header = config_for(server);
    empty_key_header.api_key = "k";
    // The name of the key header matters once a key is set: the empty name is then an invalid
    // header, not a reason to leave the key out.
    empty_key_header.api_key_header = "";
    const std::vector<Case> cases = {
        {config_for(hung), "Network error: timeout: "},
        {CustomApiConfig{.url = refused.base_url()}, "Network error: connection failed: "},
        {bad_header, "Network error: builder error: invalid HTTP header name"},
        {bad_key, "Network error: builder error: invalid HTTP header value"},
        {empty_key_header, "Network error: builder error: invalid HTTP header name"},
        {no_scheme, "Network error: builder error: invalid URL"},
        {get_no_scheme, "Network error: builder error: invalid URL"},
    };
    for (const auto& c : cases) {
        auto result = run(transform_with(c.config), "x");
        ASSERT_FALSE(result) << c.prefix;
        EXPECT_EQ(result.error().kind(), AppError::Kind::Network);
        EXPECT_TRUE(result.error().display().starts_with(c.prefix)) << result.error().display();
    }
    // The invalid header cases point at this server, so the zero shows that they failed before
    // anything was sent.
    EXPECT_EQ(server.count(), 0u);
}

// The status arrived but the body broke off: an error answer keeps an empty body,
// a success cannot be trusted and is a network error.
TEST(CustomApi, BodiesCutShort) {
    for (int status : {503, 200}) {
        FakeHttpServer server([status](const SeenRequest&, httplib::Response& res) {
            res.status = status;
            // Announces 100 bytes, writes 7 and then gives up, so the client has the status and
            // headers but can't complete the body.
            res.set_content_provider(100, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset > 0) return false;
                sink.write("partial", 7);
                return true;
            });
        });
        auto result = run(transform_with(config_for(server)), "x");
        if (status == 503) {
            ASSERT_TRUE(result);
            EXPECT_EQ(result->error, "API request failed with status 503 Service Unavailable: ");
        } else {
            ASSERT_FALSE(result);
            EXPECT_TRUE(result.error().display().starts_with("Network error: error reading response body: "))
                << result.error().display();
        }
    }
}

// A settings change waits for the run in flight, which keeps the old record to
// its end; a run that starts while the change waits comes after it.
TEST(CustomApi, ConfigChangeWaitsForRunningRequests) {
    FakeHttpServer* self = nullptr;
    FakeHttpServer server([&self](const SeenRequest& seen, httplib::Response& res) {
        // Just the old path is parked. The run that starts after the change goes to /new and is
        // answered at once.
        if (seen.path == "/old") self->park();
        res.set_content(seen.path + " " + seen.body, "text/plain");
    });
    self = &server;
    CustomApiConfig old_config = config_for(server, "/old");
    auto transform = transform_with(old_config);

    auto first = std::async(std::launch::async, [&] { return run(transform, "one"); });
    // The change may be queued after the first request has reached the server, since by then that
    // run holds the configuration. Without this wait the change could come first.
    ASSERT_TRUE(server.wait_for(1));
    // Written by the changing thread and read here while that thread may still be running, hence
    // atomic.
    std::atomic<bool> changed{false};
    auto change = std::async(std::launch::async, [&] {
        CustomApiConfig next = config_for(server, "/new");
        next.template_text = "new {input}";
        transform.set_config(next);
        changed = true;
    });
    // Polls for up to about one second, 500 times 2ms, until the change is queued. Starting the
    // second run earlier could put it ahead of the change.
    for (int i = 0; i < 500 && transform.config()->waiting() < 1; ++i) std::this_thread::sleep_for(2ms);
    ASSERT_EQ(transform.config()->waiting(), 1u);
    auto second = std::async(std::launch::async, [&] { return run(transform, "two"); });
    for (int i = 0; i < 500 && transform.config()->waiting() < 2; ++i) std::this_thread::sleep_for(2ms);
    // The second run must queue although the lock is held just for reading. With a lock that lets
    // new readers pass a waiting writer, the count would stay at 1 and the run would use the old
    // record.
    ASSERT_EQ(transform.config()->waiting(), 2u);
    // The debug form never waits behind the queued change.
    EXPECT_NE(transform.debug().find("config: <locked>"), std::string::npos);

    // Gives a change that wrongly got past the lock time to finish and set the flag. It must still
    // be unset until the server is released.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(changed);
    server.release();
    auto one = first.get();
    change.get();
    auto two = second.get();
    ASSERT_TRUE(one && one->success && two && two->success);
    // The handler answers with path and body, so both texts show which record was used. The first
    // has the old path and the default template; the second has the new path and "new {input}"
    // filled with two.
    EXPECT_EQ(one->content->text, R"(/old {"prompt": "one"})");
    EXPECT_EQ(two->content->text, "/new new two");
    EXPECT_EQ(transform.get_config().url, server.base_url() + "/new");
}

// Dots separate member names, and a name may carry one bracketed index. An index that is no valid
// number, such as -1, x or 2^64, is ignored and the value before the bracket is used, while a
// valid index past the end finds nothing. A plus sign is accepted in brackets but not in a dotted
// segment. A JSON null is found and gives the text null, which is not the same as no result.
TEST(LookupJsonPath, Paths) {
    json doc = json::parse(R"({
        "choices": [{"message": {"content": "hello"}}],
        "data": [10, 20, {"deep": true}],
        "a": {"b": "ab"},
        "": {"": "empty names"},
        "n": null, "f": 1.5, "obj": {"z": 1, "y": [1, 2]}, "named": {"0": "member zero"}
    })");
    struct Case {
        std::string path;
        std::optional<std::string> found;
    };
    const std::vector<Case> cases = {
        {"choices[0].message.content", "hello"},
        {"data[2]", R"({"deep":true})"},
        {"data[+1]", "20"},
        {"data[3]", std::nullopt},
        {"data[18446744073709551616]", R"([10,20,{"deep":true}])"},  // too big: ignored
        {"a[x].b", "ab"},
        {"a[].b", "ab"},
        {"a[", R"({"b":"ab"})"},
        {"data[0][1]", R"([10,20,{"deep":true}])"},  // index "0][1" is not a number
        {"data[-1]", R"([10,20,{"deep":true}])"},
        // A decimal segment on an array picks an element; on an object it names a member.
        {"choices.0.message.content", "hello"},
        {"choices.0.message", R"({"content":"hello"})"},
        {"data.1", "20"},
        {"data.3", std::nullopt},
        {"data.x", std::nullopt},
        {"data.+1", std::nullopt},
        {"obj.y.1", "2"},
        {"named.0", "member zero"},
        {"a.b.c", std::nullopt},
        {"", R"({"":"empty names"})"},  // the empty path names the member ""
        {".", "empty names"},
        {"n", "null"},
        {"f", "1.5"},
        {"obj", R"({"y":[1,2],"z":1})"},
        {"missing", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lookup_json_path(doc, c.path), c.found) << c.path;
    }
    // A bracket with no name before it applies to the value reached so far, here the root array.
    EXPECT_EQ(lookup_json_path(json::parse(R"(["a", "b"])"), "[1]"), "b");
    // The empty path is one segment with an empty name, so it finds nothing in an object without
    // such a member.
    EXPECT_EQ(lookup_json_path(json::parse(R"({"x": 1})"), ""), std::nullopt);
}

TEST(CustomApiConfigJson, RoundTripAndReadingRules) {
    CustomApiConfig config;
    config.url = "https://example.test/v1";
    config.method = "get";
    config.api_key = "k";
    config.response_path = "result";
    config.headers = {{"X-A", "1"}, {"X-B", "2"}};
    auto written = custom_api_config_to_json(config);
    // The text is compared whole, so the order of the fields is part of the stored form. The
    // template's own quotes are escaped because it is stored as a string, not as nested JSON.
    EXPECT_EQ(written.dump(),
              R"({"url":"https://example.test/v1","method":"get","api_key_header":"Authorization","api_key":"k",)"
              R"("template":"{\"prompt\": \"{input}\"}","response_path":"result","headers":{"X-A":"1","X-B":"2"}})");
    auto read = custom_api_config_from_json(json::parse(written.dump()));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, config);
    // An unset response path is written as null, not left out; reading accepts a missing member as
    // well.
    EXPECT_EQ(custom_api_config_to_json(CustomApiConfig::defaults())["response_path"], nullptr);

    json base = json::parse(written.dump());
    base.erase("response_path");
    base["unknown"] = 1;
    auto without_path = custom_api_config_from_json(base);
    ASSERT_TRUE(without_path) << without_path.error();
    EXPECT_FALSE(without_path->response_path);

    struct Case {
        json value;
        std::string error;
    };
    // The broken records below are copies of base, which was just read successfully, so an error
    // can come from the one changed field alone.
    json no_headers = base;
    no_headers.erase("headers");
    json null_headers = base;
    null_headers["headers"] = nullptr;
    json number_header = base;
    number_header["headers"] = {{"X", 5}};
    json no_url = base;
    no_url.erase("url");
    json number_method = base;
    number_method["method"] = 5;
    // A record may also be an array in field order. It then needs all seven elements, even though
    // response_path may be missing from an object.
    const std::vector<Case> cases = {
        {no_headers, "missing field `headers`"},
        {null_headers, "invalid type: null, expected a map"},
        {number_header, "invalid type: integer 5, expected a string"},
        {no_url, "missing field `url`"},
        {number_method, "invalid type: integer 5, expected a string"},
        {json::array({"u", "m", "h", "k", "t", nullptr}), "invalid length 6, expected struct CustomApiConfig with 7 elements"},
        {"text", "invalid type: string \"text\", expected struct CustomApiConfig"},
    };
    for (const auto& c : cases) {
        auto result = custom_api_config_from_json(c.value);
        ASSERT_FALSE(result) << c.value.dump();
        EXPECT_EQ(result.error(), c.error);
    }
    // Seven elements with a null response path are accepted. Checking u at index 0 and t at index
    // 4 shows that values are assigned by position.
    auto from_array = custom_api_config_from_json(json::array({"u", "m", "h", "k", "t", nullptr, json::object()}));
    ASSERT_TRUE(from_array) << from_array.error();
    EXPECT_EQ(from_array->url, "u");
    EXPECT_EQ(from_array->template_text, "t");
}

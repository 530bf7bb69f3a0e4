// The custom API commands: the transform's settings in memory, and the trial
// request against a loopback peer.
#include <gtest/gtest.h>

#include "command_fixture.h"
#include "common/fake_http.h"
#include "common/log_capture.h"

using varnel::commands::Answer;
using varnel::testing::FakeHttpServer;
using varnel::testing::SeenRequest;
using nlohmann::json;

namespace {

// The fixture for these tests: one shortcut runs the trial command, the other builds a settings
// record. The two spell similar things differently: the stored record uses keys such as
// api_key_header and template, the trial takes arguments such as authHeader and bodyTemplate, so a
// record cannot be passed as trial arguments.
class CustomApiCommands : public varnel::testing::CommandTest {
protected:
    Answer trial(json args) { return call("test_custom_api", std::move(args)); }
    // Leaves out response_path, which is optional and reads back as null. The empty headers object
    // has to be there, since a record without headers is refused.
    static json config_object(std::string url, std::string method) {
        return {{"url", std::move(url)}, {"method", std::move(method)}, {"api_key_header", "X-Key"},
                {"api_key", "sk-secret"}, {"template", R"({"text": "{{content}}"})"}, {"headers", json::object()}};
    }
};

// Has to match the text the trial command puts into its request. POST bodies carry it verbatim;
// GET queries carry it form-encoded, so those expectations spell it out by hand.
const std::string kTestText = "Hello, this is a test message.";

}  // namespace

TEST_F(CustomApiCommands, GetAnswersTheDefaultsThenWhatWasSet) {
    // Compares the whole text, so key order and the explicit null are part of what the page can
    // rely on. The default template holds {input}, which is not the {{content}} that the trial
    // replaces.
    EXPECT_EQ(call("get_custom_api_config"),
              Answer::json_text(R"({"url":"","method":"POST","api_key_header":"Authorization","api_key":"",)"
                                R"("template":"{\"prompt\": \"{input}\"}","response_path":null,"headers":{}})"));
    // The lower-case method must read back as "get": the setter keeps the spelling it is given,
    // and upper-casing happens only when a request is made.
    json config = config_object("https://example.test/x", "get");
    config["headers"] = {{"X-Query-Param", "q"}, {"A", "1"}};
    // An unknown key is accepted but not kept: it is missing from the answer below.
    config["ignored"] = true;
    ASSERT_EQ(call("set_custom_api_config", {{"config", config}}), Answer::null());
    EXPECT_EQ(call("get_custom_api_config"),
              Answer::json_text(R"({"url":"https://example.test/x","method":"get","api_key_header":"X-Key",)"
                                R"("api_key":"sk-secret","template":"{\"text\": \"{{content}}\"}","response_path":null,)"
                                R"("headers":{"A":"1","X-Query-Param":"q"}})"));
    config["response_path"] = "choices.0.text";
    ASSERT_EQ(call("set_custom_api_config", {{"config", config}}), Answer::null());
    EXPECT_EQ(json::parse(call("get_custom_api_config").text)["response_path"], "choices.0.text");

    // Refused records leave the stored one as it was; nothing reaches the file.
    const std::string before = call("get_custom_api_config").text;
    const std::string file = config_text();
    // The three copies start from a record that was just accepted and change only its headers, so
    // a refusal can come from nothing else. The fourth bad value, in the loop, is an array where
    // an object is needed.
    json no_headers = config;
    no_headers.erase("headers");
    json null_headers = config;
    null_headers["headers"] = nullptr;
    json number_header = config;
    number_header["headers"] = {{"A", 1}};
    for (const json& bad : {no_headers, null_headers, number_header, json::array({"u", "m"})}) {
        auto answer = call("set_custom_api_config", {{"config", bad}});
        // Only the prefix is fixed, naming the argument and the command; the parser's own words
        // after the colon may change.
        EXPECT_TRUE(!answer.ok && answer.text.starts_with("invalid args `config` for command `set_custom_api_config`: "))
            << answer.text;
    }
    EXPECT_EQ(call("get_custom_api_config").text, before);
    EXPECT_EQ(config_text(), file);
}

// The request of each method, as the peer sees it.
TEST_F(CustomApiCommands, TrialRequestsByMethod) {
    FakeHttpServer server(FakeHttpServer::ok(R"({"b": 1, "a": {"d": 2, "c": 3}, "a": {"z": 0}})"));
    // The arguments leave out the URL, which the loop adds, because the server's port is known
    // only at run time.
    struct Case {
        json args;
        std::string method, target;
        bool content_type;
        std::string body;
    };
    // An existing query and a fragment make the joining visible: the pair must go in before
    // "#frag" and after "&". With queryParam "q w", "/api?x=1#frag" becomes
    // "/api?x=1&q+w=Hello%2C+...", so the name is encoded as well as the value.
    const std::string url = server.base_url() + "/api?x=1#frag";
    const std::vector<Case> cases = {
        // GET: the query pair after "&", the fragment stays off the wire; no body, no content type.
        {{{"method", "get"}, {"queryParam", "q w"}, {"bodyTemplate", "ignored"}}, "GET", "/api?x=1&q+w=Hello%2C+this+is+a+test+message.", false, ""},
        // GET without queryParam: the URL unchanged.
        {{{"method", "GET"}}, "GET", "/api?x=1", false, ""},
        // Every other name posts JSON; the placeholder is replaced each time, unescaped.
        {{{"method", "Post"}, {"bodyTemplate", "{{content}}|{{content}}|{input}"}, {"queryParam", "q"}}, "POST", "/api?x=1", true,
         kTestText + "|" + kTestText + "|{input}"},
        {{{"method", "OPTIONS"}}, "POST", "/api?x=1", true, ""},
        {{{"method", "HEAD"}, {"bodyTemplate", "plain"}}, "POST", "/api?x=1", true, "plain"},
        {{{"method", "delete"}, {"bodyTemplate", "gone"}}, "DELETE", "/api?x=1", true, "gone"},
        {{{"method", "put"}}, "PUT", "/api?x=1", true, ""},
        {{{"method", "patch"}}, "PATCH", "/api?x=1", true, ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        json args = c.args;
        args["url"] = url;
        // The parsed answer comes back with sorted keys, a repeated key holding its last value.
        EXPECT_EQ(trial(args), Answer::json_text(R"({"a":{"z":0},"b":1})")) << args;
        // One trial makes exactly one request. The assertion stops the test here because back()
        // would otherwise show the request of the case before.
        ASSERT_EQ(server.count(), i + 1);
        SeenRequest seen = server.requests().back();
        EXPECT_EQ(seen.method, c.method) << args;
        EXPECT_EQ(seen.target, c.target) << args;
        EXPECT_EQ(seen.has("Content-Type"), c.content_type) << args;
        if (c.content_type) { EXPECT_EQ(seen.value("Content-Type"), "application/json"); }
        EXPECT_EQ(seen.body, c.body) << args;
    }
}

// A GET test's URL goes out as the URL Standard serialises it: what the peer
// sees on the request line.
TEST_F(CustomApiCommands, GetTargetsFollowTheUrlStandard) {
    FakeHttpServer server;
    // Form encoding of the test text: spaces become "+", the comma becomes %2C, and letters and
    // the full stop stay as they are.
    const std::string pair = "q=Hello%2C+this+is+a+test+message.";
    // Path and query escape different characters: the apostrophe stays in the path but becomes %27
    // in the query, while the backquote and braces are escaped only in the path. Existing percent
    // signs are left alone, so "%zz" is not repaired and "%41" is not decoded. In "/p?a#b?c" the
    // second "?" belongs to the fragment and goes with it, and the trailing space of "/p " is
    // stripped. The pair follows "?" when the URL has no query, otherwise "&".
    const std::pair<std::string, std::string> cases[] = {
        {"/p?x=\xC3\xA9\"<>", "/p?x=%C3%A9%22%3C%3E&" + pair},
        {"/a b?c d#e f", "/a%20b?c%20d&" + pair},
        {"/\xC3\xA9\"<>'`{}", "/%C3%A9%22%3C%3E'%60%7B%7D?" + pair},
        {"/p?'`{}", "/p?%27`{}&" + pair},
        {"/p?a#b?c", "/p?a&" + pair},
        {"/%zz%41?%zz%", "/%zz%41?%zz%&" + pair},
        {"/p ", "/p?" + pair},
    };
    for (const auto& [path, target] : cases) {
        json args = {{"url", server.base_url() + path}, {"method", "GET"}, {"queryParam", "q"}};
        auto answer = trial(args);
        // Stops at a failed trial, since the last recorded request would then belong to an earlier
        // case.
        ASSERT_TRUE(answer.ok) << path << ": " << answer.text;
        EXPECT_EQ(server.requests().back().target, target) << path;
    }
    // Other methods hand the URL to the client, which serialises it the same way.
    ASSERT_TRUE(trial({{"url", server.base_url() + "/a b?\xC3\xA9"}, {"method", "POST"}}).ok);
    EXPECT_EQ(server.requests().back().target, "/a%20b?%C3%A9");
}

TEST_F(CustomApiCommands, AuthenticationHeaderOnlyWithANonEmptyValue) {
    FakeHttpServer server;
    // The flag tells whether the peer should see X-Key. A null value counts like an empty one, and
    // a value without a header name is dropped.
    const std::pair<json, bool> cases[] = {
        {{{"authHeader", "X-Key"}, {"authValue", "v1"}}, true},
        {{{"authHeader", "X-Key"}, {"authValue", ""}}, false},
        {{{"authValue", "v1"}}, false},
        {{{"authHeader", "X-Key"}, {"authValue", nullptr}}, false},
    };
    for (const auto& [extra, sent] : cases) {
        json args = extra;
        args["url"] = server.base_url();
        args["method"] = "POST";
        // Half a header pair is no error: the request still goes out, only without the header.
        ASSERT_TRUE(trial(args).ok);
        EXPECT_EQ(server.requests().back().has("X-Key"), sent) << extra;
        if (sent) { EXPECT_EQ(server.requests().back().value("X-Key"), "v1"); }
    }
}

TEST_F(CustomApiCommands, AnswersByStatusAndBody) {
    struct Case {
        int status;
        std::string body, type;
        Answer answer;
    };
    // 299 and 300 mark the edge: a 2xx status is a success, whatever lies above it an error that
    // quotes the body. A successful body that parses as JSON is answered as it is, even a bare
    // string; otherwise it is wrapped as {"raw": ...}. An empty body is not JSON, so it is wrapped
    // even when labelled application/json.
    const std::vector<Case> cases = {
        {204, "", "text/plain", Answer::json_text(R"({"raw":""})")},
        {200, "", "application/json", Answer::json_text(R"({"raw":""})")},
        {200, R"("just a string")", "application/json", Answer::json_text(R"("just a string")")},
        {200, "plain words", "text/plain", Answer::json_text(R"({"raw":"plain words"})")},
        {299, "[1,2]", "application/json", Answer::json_text("[1,2]")},
        {404, "gone", "text/plain", Answer::error("HTTP 404: gone")},
        {500, R"({"error":"x"})", "application/json", Answer::error(R"(HTTP 500: {"error":"x"})")},
        {300, "many", "text/plain", Answer::error("HTTP 300: many")},
        {400, "", "text/plain", Answer::error("HTTP 400: ")},
    };
    for (const auto& c : cases) {
        // A new server for each case, because the fixed reply is given at construction.
        FakeHttpServer server(FakeHttpServer::ok(c.body, c.status, c.type));
        EXPECT_EQ(trial({{"url", server.base_url()}, {"method", "GET"}}), c.answer) << c.status << " " << c.body;
    }
}

// The same answer and path give the same value through the transform and through
// the page's trial: a decimal segment indexes an array.
TEST_F(CustomApiCommands, ResponsePathsAgreeBetweenTheTransformAndTheTrial) {
    FakeHttpServer server(FakeHttpServer::ok(R"({"choices": [{"text": "first"}, {"text": "second"}]})"));
    auto answer = trial({{"url", server.base_url()}, {"method", "POST"}});
    ASSERT_TRUE(answer.ok) << answer.text;
    // What the page's test walks.
    EXPECT_EQ(json::parse(answer.text)["choices"][1]["text"], "second");

    json config = config_object(server.base_url(), "POST");
    // Read from left to right: "choices" picks the array, "1" its second element, "text" the
    // string "second". Index 0 would give "first", so a path that counts from one or ignores the
    // number is noticed.
    config["response_path"] = "choices.1.text";
    // execute_transform receives only an id and the content; the URL and path come from the stored
    // record, so it must be set before the run.
    ASSERT_EQ(call("set_custom_api_config", {{"config", config}}), Answer::null());
    ASSERT_EQ(call("set_transform_enabled", {{"transformId", "custom_api"}, {"enabled", true}}), Answer::null());
    auto run = json::parse(value("execute_transform", {{"transformId", "custom_api"}, {"content", "hi"}}).dump());
    EXPECT_EQ(run["success"], true) << run;
    EXPECT_EQ(run["content"]["text"], "second") << run;
}

// Bad input: each gets a clear error, nothing is stored, and the key never
// appears in an error text or a log line.
TEST_F(CustomApiCommands, RefusedUrlsAndHeaders) {
    // Starts before the first trial and at the most detailed level, so that debug and trace lines
    // are searched for the key too.
    varnel::testing::LogCapture log("trace");
    FakeHttpServer server;
    const std::string before = config_text();
    struct Case {
        json args;
        std::string starts_with;
    };
    // Only a GET with queryParam reports the parse error bare; the same relative URL sent by POST
    // fails with the "Request failed: " prefix. A file URL parses well, so it gets the prefix with
    // or without queryParam. The line breaks in a header name or value would start a second header
    // on the wire. The strings with a zero byte need their explicit lengths, 11 and 5: built from
    // the plain literal they would end at the zero, and "sk-secret" alone would be a valid value.
    const std::vector<Case> cases = {
        {{{"url", "example.test/x"}, {"method", "GET"}, {"queryParam", "q"}}, "relative URL without a base"},
        {{{"url", "example.test/x"}, {"method", "POST"}}, "Request failed: "},
        {{{"url", "file:///etc/passwd"}, {"method", "GET"}}, "Request failed: "},
        {{{"url", "file:///etc/passwd"}, {"method", "GET"}, {"queryParam", "q"}}, "Request failed: "},
        {{{"url", "ftp://127.0.0.1/x"}, {"method", "POST"}}, "Request failed: "},
        {{{"url", "gopher://127.0.0.1/x"}, {"method", "GET"}}, "Request failed: "},
        {{{"url", server.base_url()}, {"method", "POST"}, {"authHeader", "X-Key\r\nInjected: 1"}, {"authValue", "sk-secret"}},
         "Request failed: "},
        {{{"url", server.base_url()}, {"method", "POST"}, {"authHeader", "X-Key"}, {"authValue", "sk-secret\r\nInjected: 1"}},
         "Request failed: "},
        {{{"url", server.base_url()}, {"method", "POST"}, {"authHeader", "X-Key"}, {"authValue", std::string("sk-secret\0x", 11)}},
         "Request failed: "},
        {{{"url", server.base_url()}, {"method", "POST"}, {"authHeader", std::string("X\0Key", 5)}, {"authValue", "sk-secret"}},
         "Request failed: "},
    };
    for (const auto& c : cases) {
        auto answer = trial(c.args);
        EXPECT_TRUE(!answer.ok && answer.text.starts_with(c.starts_with)) << c.args << ": " << answer.text;
        // Looks for the key by its clean part, so a message that quotes the value up to its line
        // break or zero byte fails as well.
        EXPECT_EQ(answer.text.find("sk-secret"), std::string::npos) << answer.text;
    }
    EXPECT_EQ(server.count(), 0u);  // nothing refused went out
    EXPECT_EQ(config_text(), before);
    for (const auto& record : log.records()) EXPECT_EQ(record.message.find("sk-secret"), std::string::npos) << record.message;
}

// An endpoint that quotes the key back in its error page does not put it into our text.
TEST_F(CustomApiCommands, ErrorBodiesAreCutAndCarryNoKey) {
    // Repeats the received key near the start of a body of 8 + 9 + 5000 = 5017 characters, so both
    // the redaction and the cut have something to do.
    FakeHttpServer echo([](const SeenRequest& seen, httplib::Response& res) {
        res.status = 401;
        res.set_content("bad key " + seen.value("X-Key") + std::string(5000, 'x'), "text/plain");
    });
    auto answer = trial({{"url", echo.base_url()}, {"method", "POST"}, {"authHeader", "X-Key"}, {"authValue", "sk-secret"}});
    ASSERT_FALSE(answer.ok);
    EXPECT_TRUE(answer.text.starts_with("HTTP 401: bad key <redacted>xxx")) << answer.text.substr(0, 80);
    // The prefix is not counted in the limit, so the whole text has 10 + 1000 characters. The
    // exact number also fixes the order: "<redacted>" is one character longer than "sk-secret", so
    // cutting before replacing would leave 1001. Cutting first could also split a key at the edge,
    // where the replacement would no longer find it.
    EXPECT_EQ(answer.text.size(), std::string("HTTP 401: ").size() + 1000);
}

// A template of 10 MB goes out whole; what the peer says about it is the answer.
TEST_F(CustomApiCommands, LargeBodyTemplateIsSentWhole) {
    // Answers with the length it received instead of the body, which keeps the reply small. The
    // template has no placeholder, so the expected number is simply 10 * 1024 * 1024 = 10485760.
    FakeHttpServer server([](const SeenRequest& seen, httplib::Response& res) {
        res.set_content(json{{"received", seen.body.size()}}.dump(), "application/json");
    });
    std::string big(10 * 1024 * 1024, 'b');
    EXPECT_EQ(trial({{"url", server.base_url()}, {"method", "POST"}, {"bodyTemplate", big}}),
              Answer::json_text(R"({"received":10485760})"));
}

// Redirects are followed, but never to another origin with the key.
TEST_F(CustomApiCommands, RedirectsKeepTheKeyAtItsOrigin) {
    // A second server on the same host has another port, and that alone makes it another origin.
    FakeHttpServer target(FakeHttpServer::ok(R"({"landed":true})"));
    // The handler below holds this string by reference, so it is declared before the server that
    // uses it and outlives it.
    std::string elsewhere = target.base_url() + "/to";
    FakeHttpServer start([&elsewhere](const SeenRequest& seen, httplib::Response& res) {
        if (seen.path == "/to") return res.set_content(R"({"landed":"here"})", "application/json");
        res.status = 302;
        // "/away" gets an absolute address on the other server; any other path gets the relative
        // "/to", which stays on this one.
        res.set_header("Location", seen.path == "/away" ? elsewhere : "/to");
    });
    EXPECT_EQ(trial({{"url", start.base_url() + "/here"}, {"method", "GET"}, {"authHeader", "X-Key"}, {"authValue", "k"}}),
              Answer::json_text(R"({"landed":"here"})"));
    // The last request here is the one for "/to", so the key was sent again after the redirect
    // within the origin.
    EXPECT_EQ(start.requests().back().value("X-Key"), "k");
    EXPECT_EQ(trial({{"url", start.base_url() + "/away"}, {"method", "GET"}}), Answer::json_text(R"({"landed":true})"));
    // Same redirect as the line before, now with a key: it is not followed without the header but
    // stops, and the 302 itself becomes the error.
    auto kept = trial({{"url", start.base_url() + "/away"}, {"method", "GET"}, {"authHeader", "X-Key"}, {"authValue", "k"}});
    EXPECT_TRUE(!kept.ok && kept.text.starts_with("HTTP 302: ")) << kept.text;
    // The keyless trial did reach this server, so the list is not empty and the check has a
    // request to look at.
    for (const auto& seen : target.requests()) EXPECT_FALSE(seen.has("X-Key"));
}

namespace {

// Hostile peers, with the client's limits shortened so that a test ends soon.
class CustomApiPeers : public CustomApiCommands {
protected:
    // Runs before SetUp, so the shorter window is in place when start() is called. Changing it in
    // the test body would come after that call.
    CustomApiPeers() {
        start_in_setup_ = false;
        http_timeouts.low_speed_window = std::chrono::milliseconds(1500);
    }
    void SetUp() override { start(); }
};

}  // namespace

TEST_F(CustomApiPeers, SilentSlowAndFloodingPeersEndWithClearErrors) {
    varnel::testing::LogCapture log("trace");
    const std::string before = config_text();
    // Every hostile peer is called with a key, so each error text is also searched for it. An
    // empty starts_with accepts any beginning, for failures where only the reason matters.
    auto expect_error = [&](const std::string& url, const std::string& starts_with, const std::string& holds) {
        auto answer = trial({{"url", url}, {"method", "POST"}, {"authHeader", "X-Key"}, {"authValue", "sk-secret"}});
        EXPECT_FALSE(answer.ok) << url;
        EXPECT_TRUE(answer.text.starts_with(starts_with)) << answer.text.substr(0, 200);
        EXPECT_NE(answer.text.find(holds), std::string::npos) << answer.text.substr(0, 200);
        EXPECT_EQ(answer.text.find("sk-secret"), std::string::npos);
    };
    // Accepts the request and never answers.
    FakeHttpServer* parked = nullptr;
    // The handler needs the server's own park(), but the server does not exist until its
    // constructor has returned. The pointer is therefore captured by reference and filled in on
    // the next line, which must happen before the first request.
    FakeHttpServer silent([&parked](const SeenRequest&, httplib::Response&) { parked->park(); });
    parked = &silent;
    expect_error(silent.base_url(), "Request failed: ", "timeout");
    // Sends a status line, then one byte now and then.
    varnel::testing::TricklingPeer trickle("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", "x",
                                           std::chrono::milliseconds(500));
    // A byte every 500 ms means that each window of 1500 ms still sees some data. The peer is
    // never silent for long, so this ends only if the client judges the speed and not just the
    // pause between bytes.
    expect_error(trickle.base_url(), "", "timeout");
    // 100 MB and more of answer: refused at the cap, not held in memory.
    varnel::testing::TricklingPeer flood("HTTP/1.1 200 OK\r\nContent-Length: 104857600\r\n\r\n",
                                         std::string(1 << 20, 'f'), std::chrono::milliseconds(0));
    // The announced 104857600 bytes are 100 MiB, well over the cap. They come in blocks of 1 MiB
    // without a pause, so the low-speed limit cannot be what ends this one.
    expect_error(flood.base_url(), "", "exceeds 64 MiB");
    EXPECT_EQ(config_text(), before);
    for (const auto& record : log.records()) EXPECT_EQ(record.message.find("sk-secret"), std::string::npos);
}

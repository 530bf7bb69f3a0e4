#include "base/http.h"

#include <gtest/gtest.h>

#include "base/size_caps.h"
#include "common/fake_http.h"

using namespace varnel::base::http;
using varnel::testing::FakeHttpServer;
using varnel::testing::RefusingPort;
using varnel::testing::SeenRequest;

namespace {

// Accepts one connection and keeps the raw request head (the fake server drops
// headers with empty values when it parses them).
std::string raw_request_head(const Request& request_template) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::string head;
    std::thread peer([&] {
        int conn = ::accept(listener, nullptr, nullptr);
        timeval limit{5, 0};
        setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(conn, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        ::send(conn, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(conn);
    });
    Request request = request_template;
    request.url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
    auto outcome = Client().send(request);
    peer.join();
    ::close(listener);
    EXPECT_TRUE(outcome);
    return head;
}

Client quick_client() { return Client(Timeouts{std::chrono::milliseconds(2000), std::chrono::seconds(1)}); }

}  // namespace

TEST(HttpClient, SendsMethodHeadersAndBodyAsGiven) {
    FakeHttpServer server(FakeHttpServer::ok("done", 201, "text/plain"));
    struct Case {
        Method method;
        std::optional<std::string> body;
        std::string expected_method;
    };
    const std::vector<Case> cases = {
        {Method::Get, std::nullopt, "GET"},         {Method::Post, "{\"a\":1}", "POST"},
        {Method::Put, "put body", "PUT"},           {Method::Patch, "patch body", "PATCH"},
        {Method::Delete, "delete body", "DELETE"},  {Method::Post, std::string(200'000, 'x'), "POST"},
    };
    for (const auto& c : cases) {
        Request request{c.method, server.base_url() + "/api/x?q=1",
                        {{"X-Dup", "one"}, {"x-dup", "two"}, {"X-Empty", ""}, {"Content-Type", "text/plain"}},
                        c.body};
        auto outcome = Client().send(request);
        ASSERT_TRUE(outcome) << outcome.error().message;
        EXPECT_EQ(outcome->status, 201);
        EXPECT_EQ(outcome->body, "done");
        EXPECT_FALSE(outcome->body_error);

        SeenRequest seen = server.requests().back();
        EXPECT_EQ(seen.method, c.expected_method);
        EXPECT_EQ(seen.target, "/api/x?q=1");
        EXPECT_EQ(seen.values("X-Dup"), (std::vector<std::string>{"one", "two"}));
        EXPECT_EQ(seen.values("Content-Type"), (std::vector<std::string>{"text/plain"}));
        EXPECT_FALSE(seen.has("Expect"));
        EXPECT_FALSE(seen.has("User-Agent"));
        EXPECT_EQ(seen.body, c.body.value_or(""));
    }
}

// libcurl drops a header written "Name:"; an empty value must still go out.
TEST(HttpClient, SendsHeadersWithEmptyValues) {
    std::string head = raw_request_head({Method::Get, "", {{"X-Empty", ""}, {"X-Full", "v"}}});
    EXPECT_NE(head.find("\r\nX-Empty:\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nX-Full: v\r\n"), std::string::npos) << head;
}

TEST(HttpClient, RefusesBadRequestsBeforeSendingAnything) {
    FakeHttpServer server;
    const std::string url = server.base_url() + "/";
    struct Case {
        std::string url;
        Header header;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {url, {"Bad Name", "v"}, "builder error: invalid HTTP header name"},
        {url, {"", "v"}, "builder error: invalid HTTP header name"},
        {url, {"X:Y", "v"}, "builder error: invalid HTTP header name"},
        {url, {"X-Key", "a\r\nInjected: yes"}, "builder error: invalid HTTP header value"},
        {url, {"X-Key", std::string("a\0b", 3)}, "builder error: invalid HTTP header value"},
        {url, {"X-Key", "line\nbreak"}, "builder error: invalid HTTP header value"},
        {"127.0.0.1/path", {"X", "v"}, "builder error: invalid URL"},
        {"not a url", {"X", "v"}, "builder error: invalid URL"},
        {"file:///etc/passwd", {"X", "v"}, "builder error: URL scheme is not allowed"},
        {"ftp://127.0.0.1/x", {"X", "v"}, "builder error: URL scheme is not allowed"},
    };
    for (const auto& c : cases) {
        auto outcome = Client().send(Request{Method::Post, c.url, {c.header}, "body"});
        ASSERT_FALSE(outcome) << c.url;
        EXPECT_EQ(outcome.error().kind, Failure::Kind::Refused) << c.expected;
        EXPECT_EQ(outcome.error().status, 0);
        EXPECT_TRUE(outcome.error().message.starts_with(c.expected)) << outcome.error().message;
    }
    EXPECT_EQ(server.count(), 0u);
    EXPECT_TRUE(is_valid_header_value("tab\tis fine"));
}

TEST(HttpClient, ErrorStatusesAndBodiesComeBackAsAnswers) {
    FakeHttpServer server([](const SeenRequest& seen, httplib::Response& res) {
        if (seen.path == "/missing") {
            res.status = 404;
            res.set_content("missing", "text/plain");
        } else {
            res.status = 500;
            res.set_content(std::string("bad \xFF\xFE bytes"), "text/plain");
        }
    });
    auto missing = Client().send({Method::Get, server.base_url() + "/missing"});
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_FALSE(missing->success());
    EXPECT_EQ(missing->body, "missing");

    auto broken = Client().send({Method::Get, server.base_url() + "/broken"});
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->status, 500);
    EXPECT_EQ(broken->body, "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes");
}

TEST(HttpClient, FailuresAreTypedConnectionAndTimeout) {
    RefusingPort refused;
    auto outcome = quick_client().send({Method::Get, refused.base_url() + "/"});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, Failure::Kind::Connect);
    EXPECT_EQ(outcome.error().status, 0);
    EXPECT_TRUE(outcome.error().message.starts_with("connection failed: ")) << outcome.error().message;
    // People see this text: no port or duration in it.
    EXPECT_EQ(outcome.error().message.find_first_of("0123456789"), std::string::npos) << outcome.error().message;

    FakeHttpServer* self = nullptr;
    FakeHttpServer stalled([&self](const SeenRequest&, httplib::Response&) { self->park(); });
    self = &stalled;
    auto timed_out = quick_client().send({Method::Post, stalled.base_url() + "/", {}, "x"});
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(timed_out.error(), (Failure{Failure::Kind::Timeout, 0,
                                          "timeout: the transfer was slower than the low-speed limit"}));
}

TEST(HttpClient, BodyCutShortIsReportedWithTheStatus) {
    FakeHttpServer server([](const SeenRequest&, httplib::Response& res) {
        res.status = 200;
        res.set_content_provider(100, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset > 0) return false;
            sink.write("only ten b", 10);
            return true;
        });
    });
    auto outcome = Client().send({Method::Get, server.base_url() + "/"});
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_EQ(outcome->status, 200);
    ASSERT_TRUE(outcome->body_error);
    EXPECT_EQ(outcome->body_error->status, 200);
    EXPECT_TRUE(outcome->body_error->message.starts_with("error reading response body: "))
        << outcome->body_error->message;
}

TEST(HttpClient, BodyOverTheCapIsTooLarge) {
    FakeHttpServer server([](const SeenRequest&, httplib::Response& res) {
        res.status = 201;
        res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            static const std::string chunk(1 << 20, 'x');
            if (offset > varnel::base::kMaxStreamBytes) return false;
            sink.write(chunk.data(), chunk.size());
            return true;
        });
    });
    auto outcome = Client().send({Method::Get, server.base_url() + "/"});
    ASSERT_TRUE(outcome) << outcome.error().message;
    ASSERT_TRUE(outcome->body_error);
    EXPECT_EQ(*outcome->body_error, (Failure{Failure::Kind::TooLarge, 201,
                                             "error reading response body: response body exceeds 64 MiB"}));
}

TEST(HttpClient, AStatusLineWithALongNumberIsNoAnswer) {
    // Found by fuzzing: the digits after "HTTP/x " overflowed the status code.
    using namespace std::chrono_literals;
    varnel::testing::TricklingPeer peer("HTTP/x 3333333333333333333\r\n\r\n", "", 10ms);
    auto outcome = quick_client().send({Method::Get, peer.base_url() + "/"});  // the peer never closes
    EXPECT_FALSE(outcome && outcome->success());
}

TEST(HttpClient, RedirectsKeepSecretsOnTheirOrigin) {
    FakeHttpServer other(FakeHttpServer::ok("elsewhere", 200, "text/plain"));
    std::string other_url = other.base_url() + "/landing";
    FakeHttpServer server([&](const SeenRequest& seen, httplib::Response& res) {
        if (seen.path == "/same") {
            res.status = 303;
            res.set_header("Location", "/final");
        } else if (seen.path == "/away") {
            res.status = 307;
            res.set_header("Location", other_url);
        } else {
            res.status = 200;
            res.set_content("final", "text/plain");
        }
    });

    // Same origin: followed; 303 turns the POST into a GET without body.
    auto same = Client().send({Method::Post, server.base_url() + "/same", {{"X-Key", "k", true}}, "body"});
    ASSERT_TRUE(same);
    EXPECT_EQ(same->body, "final");
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].method, "GET");
    EXPECT_EQ(seen[1].body, "");
    EXPECT_EQ(seen[1].value("X-Key"), "k");

    // Another origin with a secret header: the redirect answer itself comes back.
    auto kept = Client().send({Method::Post, server.base_url() + "/away", {{"X-Key", "k", true}}, "body"});
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->status, 307);
    EXPECT_EQ(other.count(), 0u);

    // Without secrets it is followed, method and body kept.
    auto followed = Client().send({Method::Post, server.base_url() + "/away", {{"X-Plain", "p"}}, "body"});
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->body, "elsewhere");
    ASSERT_EQ(other.count(), 1u);
    EXPECT_EQ(other.requests()[0].method, "POST");
    EXPECT_EQ(other.requests()[0].body, "body");
}

TEST(HttpStatus, ReasonPhrases) {
    EXPECT_EQ(status_text(404), "404 Not Found");
    EXPECT_EQ(status_text(200), "200 OK");
    EXPECT_EQ(status_text(413), "413 Content Too Large");
    EXPECT_EQ(status_text(422), "422 Unprocessable Content");
    EXPECT_EQ(status_text(429), "429 Too Many Requests");
    EXPECT_EQ(status_text(599), "599 <unknown status code>");
    EXPECT_EQ(status_text(418), "418 <unknown status code>");
}

TEST(HttpUrl, FormEncodingAndQueryPairs) {
    EXPECT_EQ(form_urlencode("Hello, this is a test message."), "Hello%2C+this+is+a+test+message.");
    EXPECT_EQ(form_urlencode("a*-._~/&=\xC3\xA9"), "a*-._%7E%2F%26%3D%C3%A9");
    struct Case {
        std::string url;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"http://h/p", "http://h/p?q=a+b"},
        {"http://h/p?x=1", "http://h/p?x=1&q=a+b"},
        {"http://h/p?", "http://h/p?q=a+b"},
        {"https://h/p?x=1#frag", "https://h/p?x=1&q=a+b#frag"},
        {"http://h/p#frag?not-query", "http://h/p?q=a+b#frag?not-query"},
        // The answer is the URL Standard's serialisation: each part escaped with its own set.
        {"http://h/a b?c d#e f", "http://h/a%20b?c%20d&q=a+b#e%20f"},
        {"http://h/\xC3\xA9?\xC3\xA9#\xC3\xA9", "http://h/%C3%A9?%C3%A9&q=a+b#%C3%A9"},
        {"http://h/\"<>?\"<>#\"<>", "http://h/%22%3C%3E?%22%3C%3E&q=a+b#%22%3C%3E"},
        {"http://h/'`{}^|?'`{}^|#'`{}^|", "http://h/'%60%7B%7D%5E|?%27`{}^|&q=a+b#'%60{}^|"},
        {"http://h/p?x#y#z", "http://h/p?x&q=a+b#y#z"},
        {"http://h/%zz%41?%zz%#%zz%", "http://h/%zz%41?%zz%&q=a+b#%zz%"},
        {" \thttp://h/a\nb\r?c\td \x01", "http://h/ab?cd&q=a+b"},
        {"HTTP://U%20s:p w@EXAMPLE.test:80/./x/../p", "http://U%20s:p%20w@example.test/p?q=a+b"},
        {"https://h:443/p", "https://h/p?q=a+b"},
        {"http://h:8080", "http://h:8080/?q=a+b"},
        {"http://@h/p", "http://h/p?q=a+b"},
        {"http://[0:0::1]/p", "http://[::1]/p?q=a+b"},
    };
    for (const auto& c : cases) EXPECT_EQ(append_query_pair(c.url, "q", "a b").value_or("<error>"), c.expected);
    for (const char* refused : {"h/p", "http://[a]/p", "http://a b/p", "http://h:8 0/p", "ftp://h/p"}) {
        EXPECT_FALSE(append_query_pair(refused, "q", "v")) << refused;
    }
}

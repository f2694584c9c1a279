// Redirects: which answers are followed for which method, what the follow-up request is, and
// the limits (hops, loops, schemes, headers that stay with their host).
#include <gtest/gtest.h>

#include <string>

#include "platform/http/HttpClient.h"
#include "platform/http/HttpExceptions.h"
#include "support/http/TestHttpServer.h"

namespace platform::http {
namespace {

using support::http::RecordedRequest;
using support::http::Reply;
using support::http::TestHttpServer;

Request make(const std::string& method, const std::string& url) {
    Request request;
    request.method = method;
    request.url = url;
    if (method == "POST" || method == "PUT") {
        request.body = std::vector<std::uint8_t>{'d', 'a', 't', 'a'};
        request.contentType = "text/plain";
    }
    return request;
}

std::string failure(const HttpClient& client, const Request& request) {
    try {
        client.execute(request);
    } catch (const ProtocolException& refused) {
        return refused.what();
    }
    return "<followed>";
}

struct MatrixCase {
    const char* method;
    int status;
    bool anyMethod;        // the device rule (every method redirectable) instead of GET/HEAD
    const char* followUp;  // method of the follow-up request; nullptr: not followed
    bool bodyCarried;
};

class RedirectMatrixTest : public testing::TestWithParam<MatrixCase> {};

TEST_P(RedirectMatrixTest, FollowsByStatusAndMethod) {
    const MatrixCase& c = GetParam();
    TestHttpServer server([&](const RecordedRequest& request) {
        if (request.target == "/from") return Reply::redirect(c.status, "/to");
        return Reply::of(200, "arrived");
    });
    ClientSettings settings;
    if (c.anyMethod) settings.redirectPolicy = RedirectPolicy(RedirectPolicy::anyMethod);
    HttpClient client(settings);
    const Response response = client.execute(make(c.method, server.url("/from")));
    const auto sent = server.requests();
    if (!c.followUp) {
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(sent.size(), 1u);
        return;
    }
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.url, server.url("/to"));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].target, "/to");
    EXPECT_EQ(sent[1].method, c.followUp);
    EXPECT_EQ(sent[1].body, c.bodyCarried ? "data" : "");
    EXPECT_EQ(sent[1].headerCount("Content-Length"), c.bodyCarried ? 1u : 0u);
    EXPECT_EQ(sent[1].headerCount("Content-Type"), c.bodyCarried ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(StandardRule, RedirectMatrixTest,
                         testing::Values(MatrixCase{"GET", 301, false, "GET", false},
                                         MatrixCase{"GET", 302, false, "GET", false},
                                         MatrixCase{"GET", 303, false, "GET", false},
                                         MatrixCase{"GET", 307, false, "GET", false},
                                         MatrixCase{"GET", 308, false, nullptr, false},
                                         MatrixCase{"HEAD", 301, false, "HEAD", false},
                                         MatrixCase{"HEAD", 307, false, "HEAD", false},
                                         MatrixCase{"POST", 301, false, nullptr, false},
                                         MatrixCase{"POST", 302, false, nullptr, false},
                                         MatrixCase{"POST", 303, false, "GET", false},
                                         MatrixCase{"POST", 307, false, nullptr, false},
                                         MatrixCase{"PUT", 303, false, "GET", false},
                                         MatrixCase{"PUT", 307, false, nullptr, false}));

INSTANTIATE_TEST_SUITE_P(EveryMethod, RedirectMatrixTest,
                         testing::Values(MatrixCase{"GET", 302, true, "GET", false},
                                         MatrixCase{"GET", 308, true, nullptr, false},
                                         MatrixCase{"POST", 301, true, "GET", false},
                                         MatrixCase{"POST", 302, true, "GET", false},
                                         MatrixCase{"POST", 303, true, "GET", false},
                                         MatrixCase{"POST", 307, true, "POST", true},
                                         MatrixCase{"POST", 308, true, nullptr, false},
                                         MatrixCase{"PUT", 301, true, "GET", false},
                                         MatrixCase{"PUT", 302, true, "GET", false},
                                         MatrixCase{"PUT", 307, true, "PUT", true},
                                         MatrixCase{"PUT", 308, true, nullptr, false}));

TEST(RedirectTest, LocationRules) {
    TestHttpServer server(TestHttpServer::routes({
        {"/found-without-location", Reply::of(302, "here")},
        {"/moved-without-location", Reply::of(301, "where?")},
        {"/a/b", Reply::redirect(302, "c?x=1")},
        {"/a/c", Reply::redirect(307, "../d")},
        {"/d", Reply::of(200, "end")},
        {"/to-ftp", Reply::redirect(302, "ftp://127.0.0.1/file")},
        {"/to-garbage", Reply::redirect(302, "http://exa mple/")},
    }));
    HttpClient client;
    EXPECT_EQ(client.execute(make("GET", server.url("/found-without-location"))).status, 302);
    EXPECT_EQ(failure(client, make("GET", server.url("/moved-without-location"))),
              "Received redirect response 301 but no location header");
    const Response relative = client.execute(make("GET", server.url("/a/b")));
    EXPECT_EQ(relative.url, server.url("/d"));
    EXPECT_EQ(server.requests().at(3).target, "/a/c?x=1");
    EXPECT_EQ(failure(client, make("GET", server.url("/to-ftp"))),
              "Invalid redirect URI: ftp://127.0.0.1/file");
    EXPECT_EQ(failure(client, make("GET", server.url("/to-garbage"))),
              "Invalid redirect URI: http://exa mple/");

    ClientSettings noFollow;
    noFollow.followRedirects = false;
    EXPECT_EQ(HttpClient(noFollow).execute(make("GET", server.url("/a/b"))).status, 302);
}

TEST(RedirectTest, HopLimitAndLoops) {
    TestHttpServer server([](const RecordedRequest& request) {
        const std::string& path = request.target;
        if (path.starts_with("/hop")) {
            const int left = std::stoi(path.substr(4));
            return left == 0 ? Reply::of(200, "landed")
                             : Reply::redirect(302, "/hop" + std::to_string(left - 1));
        }
        if (path == "/ping") return Reply::redirect(302, "/pong");
        if (path == "/pong") return Reply::redirect(302, "/ping");
        if (path == "/self") return Reply::redirect(307, "/self");
        if (path == "/form" && request.method == "POST") return Reply::redirect(303, "/form");
        return Reply::of(200, "form");
    });
    ClientSettings settings;
    settings.maxRedirects = 3;
    HttpClient client(settings);
    EXPECT_EQ(client.execute(make("GET", server.url("/hop3"))).status, 200);
    EXPECT_EQ(failure(client, make("GET", server.url("/hop4"))), "Maximum redirects (3) exceeded");
    EXPECT_EQ(failure(client, make("GET", server.url("/ping"))),
              "Circular redirect to '" + server.url("/ping") + "'");
    EXPECT_EQ(failure(client, make("GET", server.url("/self"))),
              "Circular redirect to '" + server.url("/self") + "'");
    // The same URL with another method is another request, not a loop.
    EXPECT_EQ(client.execute(make("POST", server.url("/form"))).status, 200);
}

TEST(RedirectTest, CredentialsAndHostStayWithTheirHost) {
    TestHttpServer elsewhere([](const RecordedRequest&) { return Reply::of(200, "other"); });
    TestHttpServer sameHost([](const RecordedRequest&) { return Reply::of(200, "same"); },
                            TestHttpServer::Options{"127.0.0.2"});
    TestHttpServer origin(
        [&](const RecordedRequest& request) {
            if (request.target == "/away") return Reply::redirect(302, elsewhere.url("/x"));
            return Reply::redirect(302, sameHost.url("/y"));
        },
        TestHttpServer::Options{"127.0.0.2"});
    ClientSettings settings;
    settings.interceptors.push_back(
        [](Request& request) { request.addHeader("Agent-version", "9"); });
    HttpClient client(settings);
    for (const char* path : {"/away", "/port"}) {
        Request request = make("GET", origin.url(path));
        request.addHeader("Authorization", "Basic c2VjcmV0");
        request.addHeader("cookie", "session=1");
        request.addHeader("Proxy-Authorization", "Basic cHJveHk=");
        request.addHeader("X-Keep", "kept");
        client.execute(request);
    }
    const RecordedRequest first = origin.requests().at(0);
    EXPECT_EQ(*first.header("Authorization"), "Basic c2VjcmV0");
    EXPECT_EQ(*first.header("Agent-version"), "9");

    // 127.0.0.2 to 127.0.0.1 is another host.
    const RecordedRequest away = elsewhere.requests().at(0);
    for (const char* name : {"Authorization", "Cookie", "Proxy-Authorization"}) {
        EXPECT_EQ(away.header(name), nullptr) << name;
    }
    EXPECT_EQ(*away.header("Host"), "127.0.0.1:" + std::to_string(elsewhere.port()));
    EXPECT_EQ(*away.header("X-Keep"), "kept");
    EXPECT_EQ(away.headerCount("Agent-version"), 1u);

    // The same host on another port keeps them.
    const RecordedRequest same = sameHost.requests().at(0);
    EXPECT_EQ(*same.header("Authorization"), "Basic c2VjcmV0");
    EXPECT_EQ(*same.header("Cookie"), "session=1");
    EXPECT_EQ(same.headerCount("Agent-version"), 1u);
}

}  // namespace
}  // namespace platform::http

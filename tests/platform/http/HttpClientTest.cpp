// The client's wire behaviour against the scripted loopback server: what a request looks
// like, how answers are read and decoded, and what is refused before anything is sent.
#include "platform/http/HttpClient.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/http/HttpExceptions.h"
#include "support/http/Compression.h"
#include "support/http/TestHttpServer.h"

namespace platform::http {
namespace {

using support::http::RecordedRequest;
using support::http::Reply;
using support::http::TestHttpServer;

std::string text(const std::optional<std::vector<std::uint8_t>>& body) {
    return body ? std::string(body->begin(), body->end()) : "<none>";
}

std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

Request get(const std::string& url) {
    Request request;
    request.url = url;
    return request;
}

TEST(HttpClientTest, SendsAPlainHttp11RequestWithTheCallersHeaders) {
    TestHttpServer server([](const RecordedRequest&) {
        return Reply::of(200, "hello", {{"Server", "test"}, {"X-Two", "a"}, {"X-Two", "b"}});
    });
    HttpClient client;
    Request request = get(server.url("/status.html?x=1&y=%20"));
    request.addHeader("X-First", "one");
    request.addHeader("x-first", "again");
    request.addHeader("X-Empty", "");
    const Response response = client.execute(request);

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(text(response.body), "hello");
    EXPECT_EQ(response.url, server.url("/status.html?x=1&y=%20"));
    const std::vector<Header> expected{
        {"Server", "test"}, {"X-Two", "a"}, {"X-Two", "b"}, {"Content-Length", "5"}};
    EXPECT_EQ(response.headers, expected);

    const RecordedRequest sent = server.requests().at(0);
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.target, "/status.html?x=1&y=%20");
    EXPECT_EQ(sent.version, "HTTP/1.1");
    const std::vector<std::pair<std::string, std::string>> headers{
        {"Host", "127.0.0.1:" + std::to_string(server.port())},
        {"Accept-Encoding", "gzip, deflate"},
        {"X-First", "one"},
        {"x-first", "again"},
        {"X-Empty", ""}};
    EXPECT_EQ(sent.headers, headers);
    EXPECT_EQ(sent.headerCount("User-Agent"), 0u);
}

TEST(HttpClientTest, FramesBodiesAndTheirContentType) {
    TestHttpServer server([](const RecordedRequest&) { return Reply::of(201, "made"); });
    HttpClient client;
    struct Case {
        const char* method;
        std::optional<std::string> contentType;
        std::vector<Header> headers;
        std::string body;
        const char* sentType;  // nullptr: no Content-Type at all
    } cases[] = {
        {"POST", "text/xml", {}, "<a/>", "text/xml"},
        {"PUT", "application/json", {{"content-type", "text/plain"}}, "{}", "text/plain"},
        {"POST", std::nullopt, {}, "raw", nullptr},
        {"POST", "text/plain", {}, "", "text/plain"},
        // Large enough that curl would otherwise ask "Expect: 100-continue".
        {"PUT",
         "application/octet-stream",
         {},
         std::string(2 << 20, 'x'),
         "application/octet-stream"},
    };
    for (const Case& c : cases) {
        Request request = get(server.url("/upload"));
        request.method = c.method;
        request.body = bytes(c.body);
        request.contentType = c.contentType;
        request.headers = c.headers;
        EXPECT_EQ(client.execute(request).status, 201);
        const RecordedRequest sent = server.requests().back();
        EXPECT_EQ(sent.method, c.method);
        EXPECT_EQ(sent.body, c.body);
        EXPECT_EQ(*sent.header("Content-Length"), std::to_string(c.body.size()));
        EXPECT_EQ(sent.headerCount("Content-Type"), c.sentType ? 1u : 0u) << c.method;
        if (c.sentType) {
            EXPECT_EQ(*sent.header("Content-Type"), c.sentType);
        }
        EXPECT_EQ(sent.headerCount("Expect"), 0u);
        EXPECT_EQ(sent.headerCount("Transfer-Encoding"), 0u);
    }
}

TEST(HttpClientTest, RefusesMalformedRequestsBeforeSendingAnything) {
    TestHttpServer server([](const RecordedRequest&) { return Reply::of(200); });
    HttpClient client;
    auto withHeader = [&](std::string name, std::string value) {
        Request request = get(server.url("/"));
        request.addHeader(std::move(name), std::move(value));
        return request;
    };
    std::vector<Request> requests{
        withHeader("X-Injected", "a\r\nHost: evil"),
        withHeader("X-Injected", "a\nb"),
        withHeader("X-Nul", std::string("a\0b", 3)),
        withHeader("Bad Name", "v"),
        withHeader("Bad:Name", "v"),
        withHeader("", "v"),
        withHeader("Content-Length", "5"),
        withHeader("transfer-encoding", "chunked"),
        get("ftp://127.0.0.1/"),
        get("http://user:secret@127.0.0.1/"),
        get("/relative"),
    };
    Request badMethod = get(server.url("/"));
    badMethod.method = "GE T";
    requests.push_back(badMethod);
    Request badType = get(server.url("/"));
    badType.body = bytes("x");
    badType.contentType = "text/plain\r\nX-Evil: 1";
    requests.push_back(badType);
    for (const Request& request : requests) {
        EXPECT_THROW(client.execute(request), lang::IllegalArgumentException) << request.url;
    }
    EXPECT_EQ(server.connectionsAccepted(), 0u);
}

TEST(HttpClientTest, ReadsAnswerHeadsAsSent) {
    TestHttpServer server(TestHttpServer::routes({
        {"/folded", Reply::raw("HTTP/1.1 200 OK\r\nX-Long: first\r\n  second\r\n"
                               "Content-Length: 2\r\n\r\nok")},
        {"/interim", Reply::raw("HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\n"
                                "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")},
        {"/trailers", Reply::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                 "3\r\nabc\r\n0\r\nX-Trailer: t\r\n\r\n")},
        {"/broken", Reply::raw("HTTP/1.1 200 OK\r\nno colon here\r\nContent-Length: 0\r\n\r\n")},
        {"/empty", Reply::of(200, "")},
        {"/nocontent", Reply::of(204)},
        {"/notmodified", Reply::of(304)},
        {"/missing", Reply::of(404, "gone")},
    }));
    HttpClient client;
    auto fetch = [&](const char* path) { return client.execute(get(server.url(path))); };

    const Response folded = fetch("/folded");
    EXPECT_EQ(folded.header("X-Long")->value, "first second");
    const Response interim = fetch("/interim");
    EXPECT_EQ(interim.status, 200);
    EXPECT_EQ(interim.header("X-Interim"), nullptr);
    const Response trailers = fetch("/trailers");
    EXPECT_EQ(text(trailers.body), "abc");
    EXPECT_EQ(trailers.header("X-Trailer"), nullptr);
    EXPECT_THROW(fetch("/broken"), ProtocolException);

    EXPECT_EQ(text(fetch("/empty").body), "");
    EXPECT_FALSE(fetch("/nocontent").body);
    EXPECT_FALSE(fetch("/notmodified").body);
    const Response missing = fetch("/missing");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(text(missing.body), "gone");

    Request head = get(server.url("/missing"));
    head.method = "HEAD";
    const Response headResponse = client.execute(head);
    EXPECT_EQ(headResponse.status, 404);
    EXPECT_FALSE(headResponse.body);
}

TEST(HttpClientTest, DecodesGzipAndDeflateAndDropsTheWireHeaders) {
    const std::string page(10000, 'p');
    TestHttpServer server(TestHttpServer::routes({
        {"/gzip", Reply::of(200, support::http::gzip(page),
                            {{"Content-Encoding", "gzip"}, {"Content-MD5", "x"}})},
        {"/deflate",
         Reply::of(200, support::http::deflate(page), {{"Content-Encoding", "deflate"}})},
        {"/identity", Reply::of(200, page, {{"Content-Encoding", "identity"}})},
        {"/bad", Reply::of(200, "not gzip at all", {{"Content-Encoding", "gzip"}})},
    }));
    HttpClient client;
    for (const char* path : {"/gzip", "/deflate"}) {
        const Response response = client.execute(get(server.url(path)));
        EXPECT_EQ(text(response.body), page) << path;
        EXPECT_EQ(response.header("Content-Encoding"), nullptr);
        EXPECT_EQ(response.header("Content-Length"), nullptr);
        EXPECT_EQ(response.header("Content-MD5"), nullptr);
    }
    const Response identity = client.execute(get(server.url("/identity")));
    EXPECT_EQ(identity.header("Content-Length")->value, "10000");
    EXPECT_THROW(client.execute(get(server.url("/bad"))), lang::IOException);
}

TEST(HttpClientTest, CapsTheDecodedBody) {
    const std::string limit(4096, 'a');
    TestHttpServer server(TestHttpServer::routes({
        {"/fits", Reply::of(200, limit)},
        {"/over", Reply::of(200, limit + "b")},
        {"/bomb", Reply::of(200, support::http::gzip(std::string(1 << 20, '\0')),
                            {{"Content-Encoding", "gzip"}})},
    }));
    ClientSettings settings;
    settings.maxBodyBytes = limit.size();
    HttpClient client(settings);
    EXPECT_EQ(client.execute(get(server.url("/fits"))).body->size(), limit.size());
    for (const char* path : {"/over", "/bomb"}) {
        try {
            client.execute(get(server.url(path)));
            ADD_FAILURE() << path;
        } catch (const ProtocolException& tooLarge) {
            EXPECT_STREQ(tooLarge.what(), "Response body exceeds 4096 bytes");
        }
    }
    // The connection of a cut-off answer is not reused for the next request.
    EXPECT_EQ(client.execute(get(server.url("/fits"))).status, 200);
}

TEST(HttpClientTest, RefusesAnswersWithAnOversizedHead) {
    std::string head = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 5000; ++i)
        head += "X-Filler-" + std::to_string(i) + ": " + std::string(60, 'f') + "\r\n";
    TestHttpServer server([&](const RecordedRequest&) { return Reply::raw(head + "\r\n"); });
    HttpClient client;
    EXPECT_THROW(client.execute(get(server.url("/"))), lang::IOException);
}

TEST(HttpClientTest, IgnoresProxiesNamedByTheEnvironment) {
    TestHttpServer server([](const RecordedRequest&) { return Reply::of(200, "direct"); });
    ::setenv("http_proxy", "http://127.0.0.1:1", 1);
    ::setenv("HTTP_PROXY", "http://127.0.0.1:1", 1);
    ::setenv("NO_PROXY", "*", 1);
    HttpClient client;
    const Response response = client.execute(get(server.url("/")));
    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");
    ::unsetenv("NO_PROXY");
    EXPECT_EQ(text(response.body), "direct");
}

TEST(HttpClientTest, DefaultsAreTheSafeOnes) {
    const ClientSettings defaults;
    EXPECT_EQ(defaults.tlsTrust, TlsTrust::VERIFY);
    EXPECT_TRUE(defaults.caFile.empty());
    EXPECT_FALSE(defaults.proxy);
    EXPECT_EQ(defaults.maxPerTarget, 2u);
    EXPECT_EQ(defaults.maxTotal, 20u);
    EXPECT_EQ(defaults.connectionRequestTimeout, std::chrono::milliseconds(10000));
    EXPECT_EQ(defaults.maxRedirects, 50);
    EXPECT_EQ(defaults.maxBodyBytes, 32u * 1024 * 1024);
    Request post;
    post.method = "POST";
    EXPECT_FALSE(
        defaults.redirectPolicy.isRedirected(post, Response{301, {{"Location", "/"}}, {}, {}}));
}

TEST(HttpClientTest, RefusesUnusableSettings) {
    ClientSettings noPool;
    noPool.maxPerTarget = 0;
    EXPECT_THROW(HttpClient{noPool}, lang::IllegalArgumentException);
    ClientSettings badProxy;
    badProxy.proxy = ProxySettings{"http", "proxy host", std::nullopt, "", ""};
    EXPECT_THROW(HttpClient{badProxy}, lang::IllegalArgumentException);
    ClientSettings socksProxy;
    socksProxy.proxy = ProxySettings{"socks5", "127.0.0.1", 1080, "", ""};
    EXPECT_THROW(HttpClient{socksProxy}, lang::IllegalArgumentException);
}

}  // namespace
}  // namespace platform::http

// Through a real proxy (tinyproxy) with and without Basic authentication, for plain HTTP and
// for tunnelled HTTPS.
#include <gtest/gtest.h>

#include "platform/http/HttpClient.h"
#include "platform/http/HttpExceptions.h"
#include "support/http/TestCertificates.h"
#include "support/http/TestHttpServer.h"
#include "support/http/TestProxy.h"

namespace platform::http {
namespace {

using support::http::RecordedRequest;
using support::http::Reply;
using support::http::TestCertificates;
using support::http::TestHttpServer;
using support::http::TestProxy;

Request get(const std::string& url) {
    Request request;
    request.url = url;
    return request;
}

ClientSettings through(const TestProxy& proxy, std::string user, std::string password) {
    ClientSettings settings;
    settings.proxy =
        ProxySettings{"http", "127.0.0.1", proxy.port(), std::move(user), std::move(password)};
    return settings;
}

TEST(ProxyTest, AuthenticatesToTheProxyForPlainHttp) {
    TestProxy proxy("agent", "s3cret");
    TestHttpServer server([](const RecordedRequest&) { return Reply::of(200, "via proxy"); });
    const Response response =
        HttpClient(through(proxy, "agent", "s3cret")).execute(get(server.url("/cfg")));
    EXPECT_EQ(response.status, 200);
    const RecordedRequest arrived = server.requests().at(0);
    EXPECT_EQ(arrived.target, "/cfg");
    // The credentials are the proxy's; the target never sees them.
    EXPECT_EQ(arrived.header("Proxy-Authorization"), nullptr);
    EXPECT_NE(proxy.log().find("/cfg"), std::string::npos);

    const Response refused =
        HttpClient(through(proxy, "agent", "wrong")).execute(get(server.url("/cfg")));
    // tinyproxy refuses with 401 rather than 407; either way the answer is the proxy's.
    EXPECT_TRUE(refused.status == 401 || refused.status == 407) << refused.status;
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST(ProxyTest, TunnelsHttpsWithVerification) {
    TestProxy proxy("agent", "s3cret");
    const auto certificates = TestCertificates::issued({"IP:127.0.0.1"});
    TestHttpServer server([](const RecordedRequest&) { return Reply::of(200, "tunnelled"); },
                          {.tls = &certificates});
    ClientSettings settings = through(proxy, "agent", "s3cret");
    settings.caFile = certificates.caFile();
    EXPECT_EQ(HttpClient(settings).execute(get(server.url("/"))).status, 200);

    ClientSettings wrong = through(proxy, "agent", "nope");
    wrong.caFile = certificates.caFile();
    EXPECT_THROW(HttpClient(wrong).execute(get(server.url("/"))), lang::IOException);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST(ProxyTest, ProxyWithoutAuthentication) {
    TestProxy proxy;
    TestHttpServer server([](const RecordedRequest&) { return Reply::of(200, "open"); });
    EXPECT_EQ(HttpClient(through(proxy, "", "")).execute(get(server.url("/"))).status, 200);
}

}  // namespace
}  // namespace platform::http

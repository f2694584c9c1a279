// TLS trust per client: full verification (against the system store or a given CA file) and
// the accept-anything mode kept for devices.
#include <gtest/gtest.h>

#include "platform/http/HttpClient.h"
#include "platform/http/HttpExceptions.h"
#include "support/http/TestCertificates.h"
#include "support/http/TestHttpServer.h"

namespace platform::http {
namespace {

using support::http::RecordedRequest;
using support::http::Reply;
using support::http::TestCertificates;
using support::http::TestHttpServer;

Request get(const std::string& url) {
    Request request;
    request.url = url;
    return request;
}

Reply hello(const RecordedRequest&) {
    return Reply::of(200, "secure");
}

ClientSettings verifyingWith(const std::string& caFile) {
    ClientSettings settings;
    settings.caFile = caFile;
    return settings;
}

TEST(TlsTest, VerificationAcceptsAChainToTheGivenCaForTheRightAddress) {
    const auto certificates = TestCertificates::issued({"IP:127.0.0.1"});
    TestHttpServer server(hello, {.tls = &certificates});
    HttpClient client(verifyingWith(certificates.caFile()));
    const Response response = client.execute(get(server.url("/")));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(server.requests().at(0).version, "HTTP/1.1");
    EXPECT_EQ(server.lastAlpnOffer(), "http/1.1");
}

TEST(TlsTest, VerificationRefusesUnknownIssuersAndWrongNames) {
    const auto rightName = TestCertificates::issued({"IP:127.0.0.1"});
    const auto wrongName = TestCertificates::issued({"DNS:printer.invalid", "IP:127.0.0.9"});
    const auto selfSigned = TestCertificates::selfSigned({"IP:127.0.0.1"});
    struct Case {
        const char* what;
        const TestCertificates& served;
        std::string trusted;  // empty: the system trust store
    } cases[] = {
        {"issuer only in the system store", rightName, ""},
        {"certificate for another name", wrongName, wrongName.caFile()},
        {"self-signed, trusting another CA", selfSigned, rightName.caFile()},
    };
    for (const Case& c : cases) {
        TestHttpServer server(hello, {.tls = &c.served});
        HttpClient client(verifyingWith(c.trusted));
        EXPECT_THROW(client.execute(get(server.url("/"))), SSLException) << c.what;
        EXPECT_EQ(server.requestCount(), 0u) << c.what;
    }
}

TEST(TlsTest, AcceptAnyTakesEveryCertificateAndName) {
    const auto selfSigned = TestCertificates::selfSigned({"DNS:printer.invalid"});
    TestHttpServer server(hello, {.tls = &selfSigned});
    ClientSettings settings;
    settings.tlsTrust = TlsTrust::ACCEPT_ANY;
    HttpClient client(settings);
    EXPECT_EQ(client.execute(get(server.url("/"))).status, 200);
    // A verifying client of the same process is not affected by the other one's choice.
    EXPECT_THROW(HttpClient().execute(get(server.url("/"))), SSLException);
}

TEST(TlsTest, PlainHttpRedirectsToHttps) {
    const auto selfSigned = TestCertificates::selfSigned({"DNS:printer.invalid"});
    TestHttpServer secure(hello, {.tls = &selfSigned});
    TestHttpServer plain(
        [&](const RecordedRequest&) { return Reply::redirect(302, secure.url("/login")); });
    ClientSettings settings;
    settings.tlsTrust = TlsTrust::ACCEPT_ANY;
    HttpClient client(settings);
    const Response response = client.execute(get(plain.url("/")));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.url, secure.url("/login"));
    EXPECT_EQ(secure.requests().at(0).target, "/login");
}

TEST(TlsTest, TlsToAPlainServerFails) {
    TestHttpServer plain(hello);
    std::string url = plain.url("/");
    url.replace(0, 4, "https");
    ClientSettings settings;
    settings.tlsTrust = TlsTrust::ACCEPT_ANY;
    // The server waits for a request line that never comes: the handshake is part of
    // connecting and ends with the connect time-out.
    settings.connectTimeout = std::chrono::milliseconds(300);
    EXPECT_THROW(HttpClient(settings).execute(get(url)), SocketTimeoutException);
}

}  // namespace
}  // namespace platform::http

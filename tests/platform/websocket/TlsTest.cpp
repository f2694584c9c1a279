// wss: the server's certificate and name are verified, names go out for SNI.
#include <gtest/gtest.h>

#include "platform/websocket/RecordingEndpoint.h"
#include "platform/websocket/WebSocketClient.h"
#include "platform/websocket/WebSocketExceptions.h"
#include "support/http/TestCertificates.h"
#include "support/websocket/TestWebSocketServer.h"

namespace platform::websocket {
namespace {

using namespace std::chrono_literals;
using support::http::TestCertificates;
using support::websocket::TestWebSocketServer;
using testing::RecordingEndpoint;

std::string outcomeOf(std::future<std::shared_ptr<Session>> pending) {
    if (pending.wait_for(10s) != std::future_status::ready) return "still pending";
    try {
        pending.get();
    } catch (const DeploymentException& failure) {
        return failure.what();
    }
    return "connected";
}

WebSocketClient::Options trusting(const TestCertificates& certificates) {
    WebSocketClient::Options options;
    options.caFile = certificates.caFile();
    return options;
}

TEST(TlsTest, TrustedServerByAddressAndByName) {
    const auto certificates = TestCertificates::issued({"IP:127.0.0.1", "DNS:localhost"});
    TestWebSocketServer server({{}, &certificates});
    WebSocketClient client(trusting(certificates));
    auto endpoint = std::make_shared<RecordingEndpoint>();

    auto byAddress = client.connectToServer(endpoint, server.url("/a"));
    ASSERT_EQ(byAddress.wait_for(10s), std::future_status::ready);
    auto session = byAddress.get();
    session->sendText("over TLS");
    ASSERT_TRUE(server.awaitFrames(0, 1, 10s));
    EXPECT_EQ(server.frames(0)[0].payload, "over TLS");
    // An address is never sent for SNI.
    EXPECT_EQ(server.request(0).serverName, "");
    server.sendBinary(0, {1, 2, 3});
    ASSERT_TRUE(endpoint->awaitEvents(2));

    EXPECT_EQ(outcomeOf(client.connectToServer(endpoint, server.url("/b", "localhost"))),
              "connected");
    ASSERT_TRUE(server.awaitConnections(2, 10s));
    EXPECT_EQ(server.request(1).serverName, "localhost");
}

TEST(TlsTest, UntrustedOrMisnamedServersAreRefused) {
    const auto trusted = TestCertificates::issued({"IP:127.0.0.1"});
    const auto selfSigned = TestCertificates::selfSigned({"IP:127.0.0.1"});
    const auto otherName = TestCertificates::issued({"DNS:other.example", "IP:127.0.0.2"});
    auto endpoint = std::make_shared<RecordingEndpoint>();
    struct Case {
        const TestCertificates* served;
        const TestCertificates* trustedCa;
        std::string host;
        std::string expected;
    };
    const Case cases[] = {
        {&selfSigned, &trusted, "127.0.0.1", "(self-signed certificate)"},
        {&otherName, &otherName, "127.0.0.1", "(IP address mismatch)"},
        {&otherName, &otherName, "localhost", "(hostname mismatch)"},
    };
    for (const auto& c : cases) {
        TestWebSocketServer server({{}, c.served});
        WebSocketClient client(trusting(*c.trustedCa));
        const std::string failure =
            outcomeOf(client.connectToServer(endpoint, server.url("/", c.host)));
        EXPECT_EQ(failure.rfind("TLS handshake with " + c.host + " failed: ", 0), 0u) << failure;
        EXPECT_NE(failure.find(c.expected), std::string::npos) << failure;
        EXPECT_EQ(server.connectionCount(), 0u);
    }
    EXPECT_TRUE(endpoint->events().empty());
}

}  // namespace
}  // namespace platform::websocket

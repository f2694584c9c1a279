// The tunnel through a real HTTP proxy (tinyproxy) with Basic authentication.
#include <gtest/gtest.h>

#include "platform/codec/Base64.h"
#include "platform/websocket/RecordingEndpoint.h"
#include "platform/websocket/WebSocketClient.h"
#include "platform/websocket/WebSocketExceptions.h"
#include "support/http/TestCertificates.h"
#include "support/http/TestProxy.h"
#include "support/websocket/TestWebSocketServer.h"

namespace platform::websocket {
namespace {

using namespace std::chrono_literals;
using support::http::TestProxy;
using support::websocket::TestWebSocketServer;
using testing::RecordingEndpoint;

WebSocketClient::Options through(const TestProxy& proxy, const std::string& password) {
    WebSocketClient::Options options;
    options.proxy = "http://127.0.0.1:" + std::to_string(proxy.port());
    options.proxyHeaders = {
        {"Proxy-Authorization", "Basic " + codec::Base64::encode("agent:" + password)}};
    return options;
}

TEST(ProxyTest, TunnelsThroughAnAuthenticatingProxy) {
    TestProxy proxy("agent", "s3cret");
    TestWebSocketServer server;
    WebSocketClient client(through(proxy, "s3cret"));
    auto endpoint = std::make_shared<RecordingEndpoint>();
    auto pending = client.connectToServer(endpoint, server.url("/connector/v1"));
    ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
    auto session = pending.get();
    session->sendText("through the tunnel");
    ASSERT_TRUE(server.awaitFrames(0, 1, 10s));
    EXPECT_EQ(server.frames(0)[0].payload, "through the tunnel");
    server.sendText(0, "back");
    ASSERT_TRUE(endpoint->awaitEvents(2));
    EXPECT_NE(proxy.log().find("CONNECT"), std::string::npos);
    // The credentials are for the proxy only.
    EXPECT_EQ(server.request(0).headers.count("proxy-authorization"), 0u);
}

TEST(ProxyTest, TunnelsTlsThroughTheProxy) {
    TestProxy proxy("agent", "s3cret");
    const auto certificates = support::http::TestCertificates::issued({"IP:127.0.0.1"});
    TestWebSocketServer server({{}, &certificates});
    auto options = through(proxy, "s3cret");
    options.caFile = certificates.caFile();
    WebSocketClient client(options);
    auto pending = client.connectToServer(std::make_shared<RecordingEndpoint>(), server.url("/"));
    ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
    pending.get()->sendText("tls in a tunnel");
    ASSERT_TRUE(server.awaitFrames(0, 1, 10s));
}

// tinyproxy answers a CONNECT with wrong credentials with 401.
TEST(ProxyTest, WrongCredentialsAreRefusedByTheProxy) {
    TestProxy proxy("agent", "s3cret");
    TestWebSocketServer server;
    WebSocketClient client(through(proxy, "wrong"));
    auto pending = client.connectToServer(std::make_shared<RecordingEndpoint>(), server.url("/"));
    ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
    try {
        pending.get();
        FAIL() << "connected";
    } catch (const DeploymentException& failure) {
        EXPECT_EQ(std::string(failure.what())
                      .rfind("The proxy refused the tunnel to 127.0.0.1:" +
                                 std::to_string(server.port()) + ": 401",
                             0),
                  0u)
            << failure.what();
    }
    EXPECT_EQ(server.tcpConnections(), 0u);
}

}  // namespace
}  // namespace platform::websocket

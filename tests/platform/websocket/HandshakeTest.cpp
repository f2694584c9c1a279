// The opening handshake: refusals, redirects, silence, and connections that never start.
#include <gtest/gtest.h>

#include <thread>

#include "platform/websocket/RecordingEndpoint.h"
#include "platform/websocket/WebSocketClient.h"
#include "platform/websocket/WebSocketExceptions.h"
#include "support/http/TestCertificates.h"
#include "support/websocket/TestWebSocketServer.h"

namespace platform::websocket {
namespace {

using namespace std::chrono_literals;
using support::websocket::HandshakeAnswer;
using support::websocket::HandshakeRequest;
using support::websocket::TestWebSocketServer;
using testing::RecordingEndpoint;

// The failure text of an attempt, "connected" when it succeeded.
std::string outcomeOf(std::future<std::shared_ptr<Session>> pending) {
    if (pending.wait_for(10s) != std::future_status::ready) return "still pending";
    try {
        pending.get();
    } catch (const DeploymentException& failure) {
        return failure.what();
    }
    return "connected";
}

WebSocketClient::Options following() {
    WebSocketClient::Options options;
    options.followRedirects = true;
    return options;
}

class HandshakeTest : public ::testing::Test {
  protected:
    std::shared_ptr<RecordingEndpoint> endpoint_ = std::make_shared<RecordingEndpoint>();
};

TEST_F(HandshakeTest, RefusedHandshakeFailsWithTheStatus) {
    TestWebSocketServer server(
        {[](const HandshakeRequest&) { return HandshakeAnswer::refuse(403); }, nullptr});
    WebSocketClient client;
    EXPECT_EQ(outcomeOf(client.connectToServer(endpoint_, server.url("/x"))),
              "The server declined the WebSocket handshake: 403 Forbidden");
    EXPECT_TRUE(endpoint_->events().empty());
}

TEST_F(HandshakeTest, RedirectsAreFollowedWhenAskedTo) {
    TestWebSocketServer server({[](const HandshakeRequest& request) {
                                    if (request.target == "/old")
                                        return HandshakeAnswer::redirect(301, "/middle");
                                    if (request.target == "/middle")
                                        return HandshakeAnswer::redirect(307, "new?step=3");
                                    return HandshakeAnswer::accept();
                                },
                                nullptr});
    WebSocketClient client(following());
    auto pending = client.connectToServer(endpoint_, server.url("/old"));
    ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
    auto session = pending.get();
    EXPECT_EQ(session->getRequestUri(), server.url("/new?step=3"));
    ASSERT_EQ(server.handshakes().size(), 3u);
    EXPECT_EQ(server.request(0).target, "/new?step=3");
    session->sendText("hello");
    ASSERT_TRUE(server.awaitFrames(0, 1, 10s));
}

TEST_F(HandshakeTest, RedirectsFailUnlessFollowedAndAreBounded) {
    TestWebSocketServer server({[](const HandshakeRequest& request) {
                                    return HandshakeAnswer::redirect(302, request.target + "x");
                                },
                                nullptr});
    WebSocketClient plain;
    EXPECT_EQ(outcomeOf(plain.connectToServer(endpoint_, server.url("/a"))),
              "The server declined the WebSocket handshake: 302 Found");
    WebSocketClient::Options options = following();
    options.maxRedirects = 3;
    WebSocketClient bounded(options);
    EXPECT_EQ(outcomeOf(bounded.connectToServer(endpoint_, server.url("/a"))),
              "Too many redirects, the last to " + server.url("/axxxx"));
    EXPECT_EQ(server.handshakes().size(), 1u + 4u);
}

TEST_F(HandshakeTest, RedirectOutOfTlsIsRefused) {
    const auto certificates = support::http::TestCertificates::issued({"IP:127.0.0.1"});
    TestWebSocketServer plain;
    const std::string target = plain.url("/plain");
    TestWebSocketServer secure(
        {[&](const HandshakeRequest&) { return HandshakeAnswer::redirect(301, target); },
         &certificates});
    WebSocketClient::Options options = following();
    options.caFile = certificates.caFile();
    WebSocketClient client(options);
    EXPECT_EQ(outcomeOf(client.connectToServer(endpoint_, secure.url("/"))),
              "Refused a redirect out of TLS to " + target);
    EXPECT_EQ(plain.handshakes().size(), 0u);
}

TEST_F(HandshakeTest, SilentServerLeavesTheAttemptPendingUntilTheClientIsGone) {
    TestWebSocketServer server(
        {[](const HandshakeRequest&) { return HandshakeAnswer::neverAnswer(); }, nullptr});
    auto client = std::make_unique<WebSocketClient>();
    auto pending = client->connectToServer(endpoint_, server.url("/"));
    ASSERT_TRUE(server.awaitHandshakes(1, 10s));
    EXPECT_EQ(pending.wait_for(200ms), std::future_status::timeout);
    client.reset();
    EXPECT_EQ(outcomeOf(std::move(pending)), "The connection attempt was abandoned");
    EXPECT_TRUE(endpoint_->events().empty());
}

TEST_F(HandshakeTest, RefusedConnectionAndBadInput) {
    std::uint16_t closedPort;
    {
        TestWebSocketServer server;
        closedPort = server.port();
    }
    WebSocketClient client;
    const std::string failure = outcomeOf(
        client.connectToServer(endpoint_, "ws://127.0.0.1:" + std::to_string(closedPort) + "/"));
    EXPECT_EQ(failure.rfind("Cannot connect to 127.0.0.1:" + std::to_string(closedPort) + ": ", 0),
              0u)
        << failure;
    EXPECT_THROW(client.connectToServer(endpoint_, "http://127.0.0.1/"), DeploymentException);
    EXPECT_THROW(client.connectToServer(endpoint_, "not a uri"), DeploymentException);
    WebSocketClient::Options options;
    options.proxyHeaders = {{"Proxy-Authorization", "Basic x\r\nInjected: yes"}};
    options.proxy = "http://127.0.0.1:1";
    WebSocketClient injected(options);
    EXPECT_THROW(injected.connectToServer(endpoint_, "ws://127.0.0.1/"), DeploymentException);
}

}  // namespace
}  // namespace platform::websocket

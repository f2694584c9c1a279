// The link through an authenticating proxy (tinyproxy) and over wss with the system trust
// store (SSL_CERT_FILE pointing at a CA made for the test).
#include <gtest/gtest.h>

#include <cstdlib>

#include "connector/client/websocket/ConnectorClient.h"
#include "connector/client/websocket/LinkFixture.h"
#include "platform/codec/Base64.h"
#include "support/http/TestCertificates.h"
#include "support/http/TestProxy.h"

namespace connector::client::websocket {
namespace {

using namespace testing;
using configuration::ProxyConfiguration;
using platform::logging::Level;
using support::websocket::TestWebSocketServer;

class LinkTransportTest : public ::testing::Test {
  protected:
    std::shared_ptr<ConnectorClient> link(const std::string& serverUrl,
                                          std::optional<ProxyConfiguration> proxy) {
        return std::make_shared<ConnectorClient>(module_, serverUrl, std::move(proxy), states_);
    }
    std::vector<std::string> failures() const {
        std::vector<std::string> out;
        for (const auto& entry : log_.entries()) {
            if (entry.message == "Cannot connect to server")
                out.push_back(entry.failure.value_or(""));
        }
        return out;
    }

    platform::logging::LogCapture log_{CLIENT_LOGGER};
    std::shared_ptr<task::TasksExecutorModule> module_ =
        std::make_shared<task::TasksExecutorModule>(
            std::make_shared<task::testing::FakeTavrelClient>());
    std::shared_ptr<StateRecorder> states_ = std::make_shared<StateRecorder>();
};

TEST_F(LinkTransportTest, ThroughAProxyWithBasicAuthentication) {
    support::http::TestProxy proxy("agent", "s3cret");
    TestWebSocketServer server;
    const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.port());
    // A user part in the host text never reaches the log; the credentials are the settings'.
    auto connector = link(server.url(""), ProxyConfiguration("http://someone:hidden@127.0.0.1:" +
                                                                 std::to_string(proxy.port()),
                                                             "agent", "s3cret"));
    connector->connect(nullptr, credentials());
    EXPECT_EQ(states_->states(), std::vector<bool>{true});
    EXPECT_TRUE(log_.contains(Level::INFO, "Connecting via proxy: " + proxyUrl));
    ASSERT_TRUE(server.awaitFrames(0, 1, 10s));
    EXPECT_NE(proxy.log().find("CONNECT"), std::string::npos);
    const std::string basic = platform::codec::Base64::encode(std::string("agent:s3cret"));
    for (const auto& line : log_.lines()) {
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
        EXPECT_EQ(line.find("hidden"), std::string::npos) << line;
        EXPECT_EQ(line.find(basic), std::string::npos) << line;
    }
}

TEST_F(LinkTransportTest, ProxyUserWithoutPasswordSendsNoCredentials) {
    support::http::TestProxy proxy("agent", "s3cret");
    TestWebSocketServer server;
    auto connector =
        link(server.url(""),
             ProxyConfiguration("127.0.0.1:" + std::to_string(proxy.port()), "agent", ""));
    connector->connect(nullptr, credentials());
    // "http://" went in front of the host; without credentials the proxy refuses the tunnel.
    EXPECT_TRUE(log_.contains(
        Level::INFO, "Connecting via proxy: http://127.0.0.1:" + std::to_string(proxy.port())));
    ASSERT_EQ(failures().size(), 1u);
    EXPECT_NE(failures()[0].find("The proxy refused the tunnel"), std::string::npos)
        << failures()[0];
    EXPECT_TRUE(states_->states().empty());
    EXPECT_EQ(server.tcpConnections(), 0u);
}

TEST_F(LinkTransportTest, WssVerifiesTheServerAgainstTheTrustStore) {
    const auto certificates = support::http::TestCertificates::issued({"IP:127.0.0.1"});
    TestWebSocketServer server({{}, &certificates});
    // Untrusted: the system store does not know the test's CA.
    setenv("SSL_CERT_FILE", "/nonexistent", 1);
    link(server.url(""), std::nullopt)->connect(nullptr, credentials());
    ASSERT_EQ(failures().size(), 1u);
    EXPECT_NE(failures()[0].find("certificate verify failed"), std::string::npos) << failures()[0];
    EXPECT_EQ(server.connectionCount(), 0u);

    setenv("SSL_CERT_FILE", certificates.caFile().c_str(), 1);
    link(server.url(""), std::nullopt)->connect(nullptr, credentials());
    unsetenv("SSL_CERT_FILE");
    EXPECT_EQ(states_->states(), std::vector<bool>{true});
    ASSERT_TRUE(server.awaitFrames(0, 1, 10s));
    EXPECT_TRUE(server.frames(0)[0].text);
}

}  // namespace
}  // namespace connector::client::websocket

#include "connector/client/websocket/ConnectorClientBootstrap.h"

#include <gtest/gtest.h>

#include "connector/client/websocket/LinkFixture.h"
#include "platform/lang/Cancellation.h"
#include "platform/process/ProcessExit.h"

namespace connector::client::websocket {
namespace {

using namespace testing;
using platform::logging::Level;
using support::websocket::HandshakeAnswer;
using support::websocket::HandshakeRequest;
using support::websocket::TestWebSocketServer;

constexpr const char* BOOTSTRAP_LOGGER =
    "com.corvanta.connector.client.websocket.ConnectorClientBootstrap";

// Runs a bootstrap's loop on a thread of its own and stops it at the end.
class RunningLoop {
  public:
    RunningLoop(std::shared_ptr<task::TasksExecutorModule> module, const std::string& serverUrl,
                ConnectorClientBootstrap::Timing timing, std::stop_token cancellation = {})
        : bootstrap_(credentials(), std::move(module), serverUrl, std::nullopt, timing,
                     [](int) {}) {
        thread_ = std::thread([this, cancellation] {
            platform::lang::CancellationScope scope(cancellation);
            bootstrap_.run();
        });
    }
    ~RunningLoop() {
        bootstrap_.stop();
        if (thread_.joinable()) thread_.join();
    }
    ConnectorClientBootstrap& bootstrap() { return bootstrap_; }
    // Stops the loop and returns how long its thread took to end.
    std::chrono::steady_clock::duration stopAndJoin() {
        const auto started = std::chrono::steady_clock::now();
        bootstrap_.stop();
        thread_.join();
        return std::chrono::steady_clock::now() - started;
    }

  private:
    ConnectorClientBootstrap bootstrap_;
    std::thread thread_;
};

ConnectorClientBootstrap::Timing timing(std::chrono::milliseconds reconnect,
                                        std::chrono::milliseconds idle = 10s) {
    return {reconnect, idle};
}

class ConnectorClientBootstrapTest : public ::testing::Test {
  protected:
    // Records "Trying to connect" and the rest in order, with their times.
    platform::logging::LogCapture clientLog_{CLIENT_LOGGER};
    platform::logging::LogCapture bootstrapLog_{BOOTSTRAP_LOGGER};
    std::shared_ptr<task::TasksExecutorModule> module_ =
        std::make_shared<task::TasksExecutorModule>(
            std::make_shared<task::testing::FakeTavrelClient>());
};

TEST_F(ConnectorClientBootstrapTest, TheAgentsTimeConstants) {
    EXPECT_EQ(ConnectorClientBootstrap::RECONNECT_INTERVAL, std::chrono::milliseconds(20000));
    EXPECT_EQ(ConnectorClient::SESSION_IDLE_TIMEOUT, std::chrono::milliseconds(60000));
    const ConnectorClientBootstrap::Timing defaults;
    EXPECT_EQ(defaults.reconnectInterval, std::chrono::milliseconds(20000));
    EXPECT_EQ(defaults.sessionIdleTimeout, std::chrono::milliseconds(60000));
}

TEST_F(ConnectorClientBootstrapTest, ConnectsAtOnceAndAgainAfterTheServerCloses) {
    TestWebSocketServer server;
    RunningLoop loop(module_, server.url(""), timing(300ms));
    ASSERT_TRUE(server.awaitFrames(0, 1, 10s));
    EXPECT_TRUE(server.frames(0)[0].text);
    ASSERT_TRUE(eventually([&] { return loop.bootstrap().isConnected(); }));
    server.close(0, 1001, "restarting");
    ASSERT_TRUE(server.awaitFrames(1, 1, 10s));  // the credentials again, on a new session
    EXPECT_TRUE(server.frames(1)[0].text);
    ASSERT_TRUE(eventually([&] { return loop.bootstrap().isConnected(); }));
    // Stop while up: the session is closed and the loop ends without waiting out its interval.
    EXPECT_LT(loop.stopAndJoin(), 250ms);
    ASSERT_TRUE(server.awaitClosed(1, 10s));
    ASSERT_TRUE(server.closeReceived(1));
    EXPECT_EQ(server.closeReceived(1)->reason, "Agent shutdown");
}

TEST_F(ConnectorClientBootstrapTest, IdleSessionIsClosedAndTheLoopReconnects) {
    TestWebSocketServer server;
    RunningLoop loop(module_, server.url(""), timing(100ms, 300ms));
    ASSERT_TRUE(server.awaitClosed(0, 10s));
    ASSERT_TRUE(server.closeReceived(0));
    EXPECT_EQ(server.closeReceived(0)->reason, "Session idle timeout");
    ASSERT_TRUE(server.awaitFrames(1, 1, 10s));
}

TEST_F(ConnectorClientBootstrapTest, StopWhileDownClosesNothingAndDoesNotWaitTheInterval) {
    std::uint16_t port;
    {
        TestWebSocketServer gone;
        port = gone.port();
    }
    RunningLoop loop(module_, "ws://127.0.0.1:" + std::to_string(port), timing(20s));
    ASSERT_TRUE(
        eventually([&] { return clientLog_.contains(Level::SEVERE, "Cannot connect to server"); }));
    EXPECT_LT(loop.stopAndJoin(), 1s);
    EXPECT_FALSE(clientLog_.contains(Level::INFO, "Shutting down"));
}

TEST_F(ConnectorClientBootstrapTest, SilentServerAttemptTimesOutAndTheNextFollowsTheInterval) {
    TestWebSocketServer server(
        {[](const HandshakeRequest&) { return HandshakeAnswer::neverAnswer(); }, nullptr});
    RunningLoop loop(module_, server.url(""), timing(400ms, 300ms));
    ASSERT_TRUE(eventually([&] {
        int attempts = 0;
        for (const auto& line : clientLog_.lines()) attempts += line == "INFO: Trying to connect";
        return attempts >= 2;
    }));
    std::vector<std::int64_t> tries;
    std::int64_t gaveUp = 0;
    for (const auto& entry : clientLog_.entries()) {
        if (entry.message == "Trying to connect") tries.push_back(entry.record.millis());
        if (entry.message.rfind("Could not connect to the server for300 ms.", 0) == 0 && !gaveUp)
            gaveUp = entry.record.millis();
    }
    ASSERT_GE(tries.size(), 2u);
    ASSERT_NE(gaveUp, 0);
    EXPECT_GE(gaveUp - tries[0], 290);
    EXPECT_GE(tries[1] - gaveUp, 390);
    EXPECT_LT(tries[1] - gaveUp, 2000);
}

TEST_F(ConnectorClientBootstrapTest, StopDuringAnAttemptEndsTheLoopWhenTheAttemptReturns) {
    TestWebSocketServer server(
        {[](const HandshakeRequest&) { return HandshakeAnswer::neverAnswer(); }, nullptr});
    RunningLoop loop(module_, server.url(""), timing(20s, 500ms));
    ASSERT_TRUE(server.awaitHandshakes(1, 10s));
    const auto took = loop.stopAndJoin();
    EXPECT_LT(took, 2s);
    int attempts = 0;
    for (const auto& line : clientLog_.lines()) attempts += line == "INFO: Trying to connect";
    EXPECT_EQ(attempts, 1);
}

TEST_F(ConnectorClientBootstrapTest, CancelledLoopThreadLogsInterruptedAndGoesOn) {
    TestWebSocketServer server;
    std::stop_source cancellation;
    RunningLoop loop(module_, server.url(""), timing(20s), cancellation.get_token());
    ASSERT_TRUE(eventually([&] { return loop.bootstrap().isConnected(); }));
    cancellation.request_stop();
    ASSERT_TRUE(eventually([&] { return bootstrapLog_.contains(Level::SEVERE, "Interrupted!"); }));
    EXPECT_EQ(bootstrapLog_.entries()[0].failure, "java.lang.InterruptedException");
    EXPECT_LT(loop.stopAndJoin(), 1s);
}

// "SHUTDOWN" from the server ends the whole process with status 0, through the exit facility
// and its hooks.
TEST(ConnectorClientShutdownTest, ShutdownCommandEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TestWebSocketServer server;
            auto module = std::make_shared<task::TasksExecutorModule>(
                std::make_shared<task::testing::FakeTavrelClient>());
            auto bootstrap = std::make_shared<ConnectorClientBootstrap>(
                credentials(), module, server.url(""), std::nullopt);
            platform::process::ProcessExit::addShutdownHook(
                [] { std::fputs("stop sequence ran\n", stderr); });
            std::thread([bootstrap] { bootstrap->run(); }).detach();
            if (!server.awaitFrames(0, 1, 10s)) std::_Exit(2);
            server.sendText(0, "SHUTDOWN");
            std::this_thread::sleep_for(10s);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "stop sequence ran");
}

}  // namespace
}  // namespace connector::client::websocket

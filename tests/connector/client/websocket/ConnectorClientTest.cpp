#include "connector/client/websocket/ConnectorClient.h"

#include <gtest/gtest.h>

#include "connector/client/websocket/LinkFixture.h"
#include "platform/lang/Cancellation.h"
#include "platform/lang/Exceptions.h"
#include "support/jdk/JavaPeer.h"

namespace connector::client::websocket {
namespace {

using namespace testing;
using platform::logging::Level;
using support::websocket::HandshakeAnswer;
using support::websocket::HandshakeRequest;
using support::websocket::TestWebSocketServer;

class ConnectorClientTest : public ::testing::Test {
  protected:
    void SetUp() override { makeLink(server_->url("")); }

    void makeLink(const std::string& serverUrl, std::chrono::milliseconds idle = 10s) {
        link_ = std::make_shared<ConnectorClient>(module_, serverUrl, std::nullopt, states_, idle,
                                                  [this](int status) {
                                                      std::lock_guard lock(mutex_);
                                                      exits_.push_back(status);
                                                  });
    }
    void connect() { link_->connect(nullptr, credentials()); }
    std::vector<int> exits() {
        std::lock_guard lock(mutex_);
        return exits_;
    }
    std::string sessionId() { return link_->currentSession()->getId(); }

    platform::logging::LogCapture log_{CLIENT_LOGGER};
    std::unique_ptr<TestWebSocketServer> server_ = std::make_unique<TestWebSocketServer>();
    std::shared_ptr<task::testing::FakeTavrelClient> devices_ =
        std::make_shared<task::testing::FakeTavrelClient>();
    std::shared_ptr<task::TasksExecutorModule> module_ =
        std::make_shared<task::TasksExecutorModule>(devices_);
    std::shared_ptr<StateRecorder> states_ = std::make_shared<StateRecorder>();
    std::mutex mutex_;
    std::vector<int> exits_;
    std::shared_ptr<ConnectorClient> link_;
};

TEST_F(ConnectorClientTest, CredentialsGoFirstThenTasksComeInAndResponsesGoOut) {
    connect();
    EXPECT_EQ(log_.lines(),
              (std::vector<std::string>{"INFO: Trying to connect",
                                        "INFO: Connecting to: " + server_->url("/connector/v1"),
                                        "INFO: Successfully connected"}));
    EXPECT_EQ(states_->states(), std::vector<bool>{true});
    ASSERT_TRUE(server_->awaitFrames(0, 1, 10s));
    EXPECT_EQ(server_->request(0).target, "/connector/v1");
    const auto first = server_->frames(0)[0];
    EXPECT_TRUE(first.text);
    EXPECT_EQ(first.payload, api::v1::encoder::CredentialsEncoder().encode(credentials()));

    const auto answer = task::testing::emptyResponse();
    devices_->onQuery = [&](const task::testing::ClientRequest&) { return answer; };
    server_->sendBinary(0, queryFrame("q1"));
    ASSERT_TRUE(server_->awaitFrames(0, 2, 10s));
    const auto response = responseOf(server_->frames(0)[1]);
    EXPECT_EQ(*response->getId(), "q1");
    EXPECT_EQ(stateOf(response), "SUCCEEDED");
    EXPECT_TRUE(response->getData()->equals(*answer));
    EXPECT_TRUE(log_.contains(Level::INFO, "Received task: q1: TaskTypeReference{name='QUERY'}"));
    EXPECT_TRUE(eventually([&] {
        return log_.contains(Level::INFO,
                             "Reporting result for task: q1: TaskStateReference{name='SUCCEEDED'}");
    }));
    for (const auto& line : log_.lines()) EXPECT_EQ(line.find("secret-token"), std::string::npos);
}

TEST_F(ConnectorClientTest, ServerUrlIsJoinedWithThePathAsItIs) {
    makeLink(server_->url("/"));
    connect();
    ASSERT_TRUE(server_->awaitConnections(1, 10s));
    EXPECT_EQ(server_->request(0).target, "//connector/v1");
}

TEST_F(ConnectorClientTest, FramesThatCannotBeRunAreAnsweredWithNothing) {
    connect();
    server_->sendBinary(0, {0xAC, 0xED, 0x00, 0x05, 0x70});  // a stream holding null
    server_->sendBinary(0, {'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'r', 'e', 'a', 'm'});
    server_->sendBinary(
        0, api::v1::encoder::TaskDataEncoder::serialize(std::make_shared<const api::v1::TaskData>(
               "t-foo", api::v1::TaskTypeReference::get("FOO"), task::testing::emptyRequest())));
    server_->sendBinary(0, queryFrame("q-after"));
    ASSERT_TRUE(server_->awaitFrames(0, 2, 10s));
    EXPECT_EQ(*responseOf(server_->frames(0)[1])->getId(), "q-after");
    const auto entries = log_.entries();
    bool refused = false;
    for (const auto& entry : entries) {
        if (entry.level == Level::SEVERE && entry.message == "Exception starting task") {
            refused = true;
            EXPECT_EQ(
                entry.failure,
                "com.corvanta.connector.client.task.UnableToStartTaskException: Not supported "
                "task type: TaskTypeReference{name='FOO'}");
        }
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(link_->currentSession()->isOpen());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(server_->frames(0).size(), 2u);
}

TEST_F(ConnectorClientTest, TextFramesCancelTasks) {
    connect();
    server_->sendBinary(0, discoveryFrame("d1"));
    devices_->awaitScan(0);
    ASSERT_TRUE(eventually([&] { return module_->isRunning("d1"); }));
    server_->sendText(0, "d1");
    ASSERT_TRUE(server_->awaitFrames(0, 2, 10s));
    EXPECT_EQ(stateOf(responseOf(server_->frames(0)[1])), "STOPPED");
    EXPECT_TRUE(log_.contains(Level::INFO, "Cancelling task: d1"));

    server_->sendBinary(0, discoveryFrame("d2"));
    server_->sendBinary(0, discoveryFrame("d3"));
    devices_->awaitScan(2);
    ASSERT_TRUE(eventually([&] { return module_->runningTaskCount() == 2; }));
    server_->sendText(0, "ALL_TASKS");
    ASSERT_TRUE(server_->awaitFrames(0, 4, 10s));
    EXPECT_EQ(stateOf(responseOf(server_->frames(0)[2])), "STOPPED");
    EXPECT_EQ(stateOf(responseOf(server_->frames(0)[3])), "STOPPED");

    // Only the exact text ends the process.
    server_->sendText(0, "shutdown");
    ASSERT_TRUE(
        eventually([&] { return log_.contains(Level::INFO, "Cancelling task: shutdown"); }));
    EXPECT_TRUE(exits().empty());
    server_->sendText(0, "ALL_TASKS");  // nothing running: only its line
    server_->sendText(0, "SHUTDOWN");
    ASSERT_TRUE(eventually([&] { return !exits().empty(); }));
    EXPECT_EQ(exits(), std::vector<int>{0});
    EXPECT_TRUE(log_.contains(Level::WARNING, "Received shutdown command"));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(server_->frames(0).size(), 4u);
}

TEST_F(ConnectorClientTest, CancelledRunningQueryStillReportsItsEnd) {
    std::atomic<bool> cancelled{false};
    devices_->onQuery = [&](const task::testing::ClientRequest&) {
        cancelled = !platform::lang::sleepFor(30s);
        return task::testing::emptyResponse();
    };
    connect();
    server_->sendBinary(0, queryFrame("slow"));
    ASSERT_TRUE(devices_->awaitQueries(1));
    ASSERT_TRUE(eventually([&] { return module_->isRunning("slow"); }));
    server_->sendText(0, "slow");
    ASSERT_TRUE(server_->awaitFrames(0, 2, 10s));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(stateOf(responseOf(server_->frames(0)[1])), "SUCCEEDED");
}

TEST_F(ConnectorClientTest, ServerCloseTakesTheLinkDownAndLaterResponsesAreLost) {
    connect();
    const std::string id = sessionId();
    server_->close(0, 4000, "bye");
    ASSERT_TRUE(eventually([&] { return link_->currentSession() == nullptr; }));
    EXPECT_TRUE(
        log_.contains(Level::SEVERE, "Session " + id + " close because of CloseReason[4000,bye]"));
    EXPECT_EQ(states_->states(), (std::vector<bool>{true, false}));
    // Down: the response is dropped, not kept for the next session.
    link_->reportResult(
        nullptr, std::make_shared<const api::v1::TaskResponse>(
                     "lost", std::nullopt, nullptr, api::v1::TaskStateReferences::SUCCEEDED()));
    connect();
    ASSERT_TRUE(server_->awaitFrames(1, 1, 10s));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(server_->frames(1).size(), 1u);
    EXPECT_TRUE(server_->frames(1)[0].text);
}

TEST_F(ConnectorClientTest, CloseOfASessionThatIsNoLongerCurrentIsOnlyLogged) {
    connect();
    const std::string stale = sessionId();
    connect();
    ASSERT_TRUE(server_->awaitConnections(2, 10s));
    server_->close(0, 1001, "old one");
    ASSERT_TRUE(eventually([&] {
        return log_.contains(Level::SEVERE,
                             "Session " + stale + " close because of CloseReason[1001,old one]");
    }));
    EXPECT_EQ(states_->states(), (std::vector<bool>{true, true}));
    ASSERT_TRUE(link_->currentSession());
    EXPECT_NE(link_->currentSession()->getId(), stale);
    server_->sendBinary(1, queryFrame("q"));
    ASSERT_TRUE(server_->awaitFrames(1, 2, 10s));
}

TEST_F(ConnectorClientTest, ShutdownClosesTheSessionWithAgentShutdown) {
    link_->shutdown();  // down: nothing to close
    EXPECT_EQ(log_.lines(), std::vector<std::string>{"INFO: Shutting down"});
    connect();
    const std::string id = sessionId();
    link_->shutdown();
    ASSERT_TRUE(server_->awaitClosed(0, 10s));
    ASSERT_TRUE(server_->closeReceived(0));
    EXPECT_EQ(server_->closeReceived(0)->code, 1000);
    EXPECT_EQ(server_->closeReceived(0)->reason, "Agent shutdown");
    ASSERT_TRUE(eventually([&] { return states_->states().size() == 2; }));
    EXPECT_TRUE(log_.contains(
        Level::SEVERE, "Session " + id + " close because of CloseReason[1000,Agent shutdown]"));
}

TEST_F(ConnectorClientTest, SilentServerRunsTheWaitOut) {
    server_ = std::make_unique<TestWebSocketServer>(TestWebSocketServer::Options{
        [](const HandshakeRequest&) { return HandshakeAnswer::neverAnswer(); }, nullptr});
    makeLink(server_->url(""), 300ms);
    const auto started = std::chrono::steady_clock::now();
    connect();
    EXPECT_GE(std::chrono::steady_clock::now() - started, 290ms);
    EXPECT_EQ(log_.lines().back(),
              "INFO: Could not connect to the server for300 ms. Connecting thread will be "
              "interrupted.");
    EXPECT_TRUE(states_->states().empty());
    EXPECT_EQ(link_->currentSession(), nullptr);
}

TEST_F(ConnectorClientTest, FailedAttemptsAreLoggedAndChangeNothing) {
    const std::uint16_t port = server_->port();
    server_.reset();
    makeLink("ws://127.0.0.1:" + std::to_string(port));
    connect();
    makeLink("no url at all");
    connect();
    std::vector<std::string> failures;
    for (const auto& entry : log_.entries()) {
        if (entry.level == Level::SEVERE && entry.message == "Cannot connect to server")
            failures.push_back(entry.failure.value_or(""));
    }
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(
        failures[0].rfind("javax.websocket.DeploymentException: Cannot connect to 127.0.0.1:", 0),
        0u);
    EXPECT_EQ(failures[1],
              "javax.websocket.DeploymentException: Invalid URI: no url at all/connector/v1");
    EXPECT_TRUE(states_->states().empty());
}

TEST_F(ConnectorClientTest, RedirectOfTheHandshakeIsFollowed) {
    server_ = std::make_unique<TestWebSocketServer>(TestWebSocketServer::Options{
        [](const HandshakeRequest& request) {
            return request.target == "/connector/v1" ? HandshakeAnswer::redirect(302, "/moved/v1")
                                                     : HandshakeAnswer::accept();
        },
        nullptr});
    makeLink(server_->url(""));
    connect();
    ASSERT_TRUE(server_->awaitFrames(0, 1, 10s));
    EXPECT_EQ(server_->request(0).target, "/moved/v1");
    EXPECT_EQ(states_->states(), std::vector<bool>{true});
}

TEST_F(ConnectorClientTest, IdleSessionIsClosedByTheClient) {
    makeLink(server_->url(""), 200ms);
    connect();
    ASSERT_TRUE(server_->awaitClosed(0, 10s));
    ASSERT_TRUE(server_->closeReceived(0));
    EXPECT_EQ(server_->closeReceived(0)->code, 1000);
    ASSERT_TRUE(eventually([&] { return states_->states().size() == 2; }));
    EXPECT_EQ(states_->states(), (std::vector<bool>{true, false}));
}

// The frames the link sends are read back by the JDK's own object stream reader.
TEST_F(ConnectorClientTest, ResponseFramesAreReadByTheJdk) {
    if (!support::jdk::JavaPeer::available()) GTEST_SKIP() << "no JDK";
    std::atomic<int> calls{0};
    devices_->onQuery =
        [&](const task::testing::ClientRequest&) -> task::testing::ClientResponse::Ptr {
        if (calls++ == 0) return task::testing::emptyResponse();
        throw platform::lang::IOException("device unreachable");
    };
    connect();
    server_->sendBinary(0, queryFrame("ok"));
    ASSERT_TRUE(server_->awaitFrames(0, 2, 10s));
    server_->sendBinary(0, queryFrame("bad"));
    ASSERT_TRUE(server_->awaitFrames(0, 3, 10s));
    server_->sendBinary(0, discoveryFrame("scan"));
    devices_->awaitScan(0);
    ASSERT_TRUE(eventually([&] { return module_->isRunning("scan"); }));
    server_->sendText(0, "scan");
    ASSERT_TRUE(server_->awaitFrames(0, 4, 10s));

    const std::string dir = support::jdk::makeScratchDir("link-response-frames");
    std::vector<std::string> files;
    const auto frames = server_->frames(0);
    for (std::size_t i = 1; i < frames.size(); ++i) {
        files.push_back(dir + "/frame" + std::to_string(i) + ".ser");
        support::jdk::writeFile(files.back(), {frames[i].payload.begin(), frames[i].payload.end()});
    }
    const auto& peer = support::jdk::JavaPeer::get();
    const std::string source =
        AGENT_SOURCE_DIR "/tests/connector/client/websocket/java/ResponseFrames.java";
    const std::string command =
        "javac -nowarn -cp " + peer.classDir() + " -d " + dir + " " + source;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::string> args = {"-cp", peer.classDir() + ":" + dir, "ResponseFrames"};
    args.insert(args.end(), files.begin(), files.end());
    std::string javaCommand = "java";
    for (const auto& a : args) javaCommand += " " + a;
    javaCommand += " > " + dir + "/out.txt 2>&1";
    ASSERT_EQ(std::system(javaCommand.c_str()), 0) << javaCommand;
    const auto out = support::jdk::readFile(dir + "/out.txt");
    EXPECT_EQ(std::string(out.begin(), out.end()),
              "ok SUCCEEDED null com.corvanta.tavrel.api.client.ClientResponse$SerializedFormV1\n"
              "bad FAILED null java.lang.RuntimeException device unreachable\n"
              "scan STOPPED null null\n");
}

}  // namespace
}  // namespace connector::client::websocket

#include "platform/websocket/WebSocketClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "platform/lang/Exceptions.h"
#include "platform/logging/CaptureHandler.h"
#include "platform/websocket/RecordingEndpoint.h"
#include "platform/websocket/WebSocketExceptions.h"
#include "support/websocket/TestWebSocketServer.h"

namespace platform::websocket {
namespace {

using namespace std::chrono_literals;
using support::websocket::HandshakeAnswer;
using support::websocket::HandshakeRequest;
using support::websocket::TestWebSocketServer;
using testing::Event;
using testing::RecordingEndpoint;

std::shared_ptr<Session> await(std::future<std::shared_ptr<Session>> pending) {
    if (pending.wait_for(10s) != std::future_status::ready) throw std::runtime_error("no session");
    return pending.get();
}

class WebSocketClientTest : public ::testing::Test {
  protected:
    std::shared_ptr<Session> connect(const std::string& path = "/ws") {
        return await(client_->connectToServer(endpoint_, server_.url(path)));
    }

    TestWebSocketServer server_;
    std::shared_ptr<RecordingEndpoint> endpoint_ = std::make_shared<RecordingEndpoint>();
    std::unique_ptr<WebSocketClient> client_ = std::make_unique<WebSocketClient>();
};

TEST_F(WebSocketClientTest, ExchangesTextAndBinaryFramesBothWays) {
    auto session = connect("/connector/v1?x=1");
    // onOpen has run before the session is handed out.
    ASSERT_FALSE(endpoint_->events().empty());
    EXPECT_EQ(endpoint_->events()[0].kind, Event::OPEN);
    EXPECT_TRUE(session->isOpen());
    EXPECT_EQ(session->getRequestUri(), server_.url("/connector/v1?x=1"));
    EXPECT_EQ(session->getId().size(), 36u);

    session->sendText("first, as text");
    session->sendBinary({0x00, 0xAC, 0xED, 0xFF});
    session->sendText("");
    ASSERT_TRUE(server_.awaitFrames(0, 3, 10s));
    const auto frames = server_.frames(0);
    EXPECT_TRUE(frames[0].text);
    EXPECT_EQ(frames[0].payload, "first, as text");
    EXPECT_FALSE(frames[1].text);
    EXPECT_EQ(frames[1].bytes(), (std::vector<std::uint8_t>{0x00, 0xAC, 0xED, 0xFF}));
    EXPECT_TRUE(frames[2].text);
    EXPECT_EQ(frames[2].payload, "");
    const HandshakeRequest request = server_.request(0);
    EXPECT_EQ(request.target, "/connector/v1?x=1");
    EXPECT_EQ(request.headers.at("host"), "127.0.0.1:" + std::to_string(server_.port()));

    server_.sendText(0, "ALL_TASKS");
    server_.sendBinary(0, {0xAC, 0xED, 0x00, 0x05});
    ASSERT_TRUE(endpoint_->awaitEvents(3));
    const auto events = endpoint_->events();
    EXPECT_EQ(events[1].kind, Event::TEXT);
    EXPECT_EQ(events[1].payload, "ALL_TASKS");
    EXPECT_EQ(events[2].kind, Event::BINARY);
    EXPECT_EQ(events[2].payload, std::string("\xAC\xED\x00\x05", 4));
}

TEST_F(WebSocketClientTest, FramesFromManyThreadsArriveWholeAndInEachThreadsOrder) {
    auto session = connect();
    constexpr int threads = 8;
    constexpr int perThread = 200;
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                std::string payload = std::to_string(t) + ":" + std::to_string(i) + ":" +
                                      std::string(static_cast<std::size_t>(i * 37 % 3000), 'x');
                session->sendBinary({payload.begin(), payload.end()});
            }
        });
    }
    for (auto& sender : senders) sender.join();
    ASSERT_TRUE(server_.awaitFrames(0, threads * perThread, 30s));
    std::vector<int> next(threads, 0);
    for (const auto& frame : server_.frames(0)) {
        const auto first = frame.payload.find(':');
        const auto second = frame.payload.find(':', first + 1);
        const int t = std::stoi(frame.payload.substr(0, first));
        const int i = std::stoi(frame.payload.substr(first + 1, second - first - 1));
        EXPECT_EQ(i, next[t]++);
        EXPECT_EQ(frame.payload.size() - second - 1, static_cast<std::size_t>(i * 37 % 3000));
    }
}

TEST_F(WebSocketClientTest, ServerCloseIsReportedWithItsCodeAndPhrase) {
    auto session = connect();
    server_.close(0, 4001, "server says bye");
    const auto reason = endpoint_->awaitClose();
    ASSERT_TRUE(reason);
    EXPECT_EQ(*reason, CloseReason(4001, "server says bye"));
    EXPECT_FALSE(session->isOpen());
    EXPECT_THROW(session->sendBinary({1}), lang::IllegalStateException);
    EXPECT_THROW(session->sendText("late"), lang::IOException);
    // The close event comes once; nothing follows it.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(endpoint_->events().size(), 2u);
}

TEST_F(WebSocketClientTest, CloseSendsTheCodeAfterTheFramesQueuedBeforeIt) {
    auto session = connect();
    for (int i = 0; i < 50; ++i) session->sendBinary(std::vector<std::uint8_t>(1000, 7));
    session->close(CloseReason(1000, "Agent shutdown"));
    EXPECT_FALSE(session->isOpen());
    EXPECT_THROW(session->sendBinary({1}), lang::IllegalStateException);
    session->close(CloseReason(1001, "again"));  // a close already began: nothing more
    const auto reason = endpoint_->awaitClose();
    ASSERT_TRUE(reason);
    EXPECT_EQ(*reason, CloseReason(1000, "Agent shutdown"));
    ASSERT_TRUE(server_.awaitClosed(0, 10s));
    EXPECT_EQ(server_.frames(0).size(), 50u);
    ASSERT_TRUE(server_.closeReceived(0));
    EXPECT_EQ(server_.closeReceived(0)->code, 1000);
    EXPECT_EQ(server_.closeReceived(0)->reason, "Agent shutdown");
}

TEST_F(WebSocketClientTest, CloseRefusesCodesThatMayNotBeSent) {
    auto session = connect();
    for (std::uint16_t code : {0, 999, 1004, 1005, 1006, 1015, 2000, 5000}) {
        EXPECT_THROW(session->close(CloseReason(code, "")), lang::IllegalArgumentException) << code;
    }
    EXPECT_THROW(session->close(CloseReason(1000, std::string(124, 'r'))),
                 lang::IllegalArgumentException);
    EXPECT_TRUE(session->isOpen());
}

TEST_F(WebSocketClientTest, DroppedConnectionIsAnAbnormalClose) {
    auto session = connect();
    server_.abort(0);
    const auto reason = endpoint_->awaitClose();
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->getCode(), CloseReason::CLOSED_ABNORMALLY);
    EXPECT_FALSE(session->isOpen());
}

TEST_F(WebSocketClientTest, IdleSessionIsClosedAndTrafficEitherWayKeepsItOpen) {
    auto session = connect();
    EXPECT_EQ(session->getMaxIdleTimeout(), 0ms);
    session->setMaxIdleTimeout(300ms);
    EXPECT_EQ(session->getMaxIdleTimeout(), 300ms);
    // Frames from the client, then from the server, each more often than the time-out.
    for (int i = 0; i < 6; ++i) {
        std::this_thread::sleep_for(100ms);
        session->sendBinary({1});
    }
    for (int i = 0; i < 6; ++i) {
        std::this_thread::sleep_for(100ms);
        server_.sendBinary(0, {2});
    }
    EXPECT_TRUE(session->isOpen());
    const auto started = std::chrono::steady_clock::now();
    const auto reason = endpoint_->awaitClose();
    ASSERT_TRUE(reason);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
    EXPECT_EQ(*reason, CloseReason(1000, "Session idle timeout"));
    ASSERT_TRUE(server_.awaitClosed(0, 10s));
    ASSERT_TRUE(server_.closeReceived(0));
    EXPECT_EQ(server_.closeReceived(0)->code, 1000);
}

TEST_F(WebSocketClientTest, DefaultIdleTimeoutAppliesFromTheStart) {
    WebSocketClient::Options options;
    options.maxSessionIdleTimeout = 150ms;
    client_ = std::make_unique<WebSocketClient>(options);
    auto session = connect();
    EXPECT_EQ(session->getMaxIdleTimeout(), 150ms);
    const auto reason = endpoint_->awaitClose();
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->getReasonPhrase(), "Session idle timeout");
}

TEST_F(WebSocketClientTest, MessageOverTheLimitFailsTheSessionWithTooBig) {
    WebSocketClient::Options options;
    options.maxMessageSize = 1024;
    client_ = std::make_unique<WebSocketClient>(options);
    auto session = connect();
    server_.sendBinary(0, std::vector<std::uint8_t>(1024, 1));
    server_.sendBinary(0, std::vector<std::uint8_t>(1025, 2));
    const auto reason = endpoint_->awaitClose();
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->getCode(), CloseReason::TOO_BIG);
    const auto events = endpoint_->events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].payload.size(), 1024u);
    // The client closes with 1009; the unread rest of the message may turn that into a reset
    // before the server reads the close frame.
    ASSERT_TRUE(server_.awaitClosed(0, 10s));
    if (server_.closeReceived(0)) {
        EXPECT_EQ(server_.closeReceived(0)->code, 1009);
    }
}

TEST_F(WebSocketClientTest, SentMessagesHaveNoLimit) {
    WebSocketClient::Options options;
    options.maxMessageSize = 1024;
    client_ = std::make_unique<WebSocketClient>(options);
    auto session = connect();
    session->sendBinary(std::vector<std::uint8_t>(20 * 1024 * 1024, 3));
    ASSERT_TRUE(server_.awaitFrames(0, 1, 30s));
    EXPECT_EQ(server_.frames(0)[0].payload.size(), 20u * 1024 * 1024);
}

TEST_F(WebSocketClientTest, FailingHandlerIsLoggedAndTheSessionGoesOn) {
    logging::LogCapture capture("platform.websocket");
    endpoint_->onTextHook = [](const std::shared_ptr<Session>&, const std::string& text) {
        if (text == "boom") throw lang::IllegalStateException("handler failed");
    };
    auto session = connect();
    server_.sendText(0, "boom");
    server_.sendText(0, "after");
    ASSERT_TRUE(endpoint_->awaitEvents(2));
    EXPECT_EQ(endpoint_->events()[1].payload, "after");
    EXPECT_TRUE(session->isOpen());
    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, logging::Level::WARNING);
    EXPECT_EQ(entries[0].message,
              "Exception in a handler of WebSocket session " + session->getId());
}

TEST_F(WebSocketClientTest, BlockingSendOnTheIoThreadIsRefused) {
    std::atomic<bool> refused{false};
    endpoint_->onTextHook = [&](const std::shared_ptr<Session>& session, const std::string&) {
        try {
            session->sendText("from the I/O thread");
        } catch (const lang::IllegalStateException&) {
            refused = true;
        }
        session->sendBinary({9});  // the asynchronous send is fine there
    };
    auto session = connect();
    server_.sendText(0, "go");
    ASSERT_TRUE(server_.awaitFrames(0, 1, 10s));
    EXPECT_TRUE(refused);
    EXPECT_FALSE(server_.frames(0)[0].text);
}

}  // namespace
}  // namespace platform::websocket

// Our client against a second WebSocket implementation: Python's websockets (Debian's, run by
// /usr/bin/python3).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "platform/websocket/RecordingEndpoint.h"
#include "platform/websocket/WebSocketClient.h"

namespace platform::websocket {
namespace {

using namespace std::chrono_literals;
using testing::Event;
using testing::RecordingEndpoint;

// The Python peer as a child process, stopped by its process id.
class PythonPeer {
  public:
    PythonPeer() {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            const std::string script = AGENT_SOURCE_DIR "/tests/platform/websocket/python_peer.py";
            execl("/usr/bin/python3", "python3", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        output_ = fdopen(out[0], "r");
        const std::string first = line();
        if (first.rfind("port ", 0) != 0) throw std::runtime_error("peer did not start: " + first);
        port_ = std::stoi(first.substr(5));
    }
    ~PythonPeer() {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        fclose(output_);
    }

    std::string url(const std::string& path) const {
        return "ws://127.0.0.1:" + std::to_string(port_) + path;
    }
    // The peer's next output line, without its line end.
    std::string line() {
        char buffer[4096];
        if (!fgets(buffer, sizeof buffer, output_)) return "<end of output>";
        std::string text(buffer);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

  private:
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
    int port_ = 0;
};

std::shared_ptr<Session> connect(WebSocketClient& client,
                                 std::shared_ptr<RecordingEndpoint> endpoint,
                                 const std::string& url) {
    auto pending = client.connectToServer(std::move(endpoint), url);
    if (pending.wait_for(10s) != std::future_status::ready) throw std::runtime_error("no session");
    return pending.get();
}

TEST(PythonInteropTest, MessagesBothWaysPingsAnsweredAndOurCloseSeen) {
    PythonPeer peer;
    WebSocketClient client;
    auto endpoint = std::make_shared<RecordingEndpoint>();
    auto session = connect(client, endpoint, peer.url("/connector/v1"));
    EXPECT_EQ(peer.line(), "path /connector/v1");
    ASSERT_TRUE(endpoint->awaitEvents(3));
    std::vector<Event> events = endpoint->events();
    EXPECT_EQ(events[1].kind, Event::TEXT);
    EXPECT_EQ(events[1].payload, "hello from python");
    EXPECT_EQ(events[2].kind, Event::BINARY);
    ASSERT_EQ(events[2].payload.size(), 256u);
    EXPECT_EQ(static_cast<unsigned char>(events[2].payload[255]), 255);

    session->sendText("grüße");
    std::vector<std::uint8_t> large(1024 * 1024);
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7);
    session->sendBinary(large);
    ASSERT_TRUE(endpoint->awaitEvents(5));
    events = endpoint->events();
    EXPECT_EQ(events[3].payload, "echo:grüße");
    const std::vector<std::uint8_t> reversed(large.rbegin(), large.rend());
    EXPECT_EQ(std::vector<std::uint8_t>(events[4].payload.begin(), events[4].payload.end()),
              reversed);

    // The peer pings every 50 ms and drops a client that does not answer.
    std::this_thread::sleep_for(400ms);
    EXPECT_TRUE(session->isOpen());
    session->close(CloseReason(1000, "Agent shutdown"));
    const auto reason = endpoint->awaitClose();
    ASSERT_TRUE(reason);
    EXPECT_EQ(*reason, CloseReason(1000, "Agent shutdown"));
    EXPECT_EQ(peer.line(), "closed 1000 Agent shutdown");
}

TEST(PythonInteropTest, PeerCloseReachesTheEndpoint) {
    PythonPeer peer;
    WebSocketClient client;
    auto endpoint = std::make_shared<RecordingEndpoint>();
    auto session = connect(client, endpoint, peer.url("/"));
    session->sendText("close please");
    const auto reason = endpoint->awaitClose();
    ASSERT_TRUE(reason);
    EXPECT_EQ(*reason, CloseReason(4002, "python closes"));
    EXPECT_FALSE(session->isOpen());
}

}  // namespace
}  // namespace platform::websocket

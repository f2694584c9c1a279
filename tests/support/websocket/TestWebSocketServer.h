// A scripted WebSocket server on 127.0.0.1 for tests, on Boost.Beast: it records every opening
// handshake and, per accepted connection, every frame the client sends (the first one is the
// first of the list) and the client's close frame; tests make it send text and binary frames,
// close with a chosen code, or drop the connection without a close. A handshake handler picks
// the answer to each opening handshake: accept, redirect, refuse, or never answer. Give it
// certificates and it speaks wss, recording the name the client sent for SNI.
//
//     TestWebSocketServer server;
//     ... client connects to server.url("/connector/v1") ...
//     ASSERT_TRUE(server.awaitFrames(0, 1, 5s));
//     server.sendText(0, "ALL_TASKS");
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/http/TestCertificates.h"

namespace support::websocket {

struct HandshakeRequest {
    std::string target;
    // Header names in lower case.
    std::map<std::string, std::string> headers;
    // wss only: the name the client sent for SNI, empty when none.
    std::string serverName;
};

struct HandshakeAnswer {
    enum Kind { ACCEPT, REDIRECT, REFUSE, NEVER_ANSWER };
    Kind kind = ACCEPT;
    int status = 101;
    std::string location;

    static HandshakeAnswer accept() { return {}; }
    static HandshakeAnswer redirect(int status, std::string location) {
        return {REDIRECT, status, std::move(location)};
    }
    static HandshakeAnswer refuse(int status) { return {REFUSE, status, {}}; }
    // Reads the request and then stays silent until the server stops.
    static HandshakeAnswer neverAnswer() { return {NEVER_ANSWER, 0, {}}; }
};

struct Frame {
    bool text = false;
    std::string payload;

    std::vector<std::uint8_t> bytes() const { return {payload.begin(), payload.end()}; }
};

struct CloseFrame {
    std::uint16_t code = 0;
    std::string reason;
};

class TestWebSocketServer {
  public:
    using HandshakeHandler = std::function<HandshakeAnswer(const HandshakeRequest&)>;

    struct Options {
        // Called on the server's thread; accepts everything when empty.
        HandshakeHandler handshake;
        // Serve wss with this server certificate and key (kept by the caller).
        const support::http::TestCertificates* tls = nullptr;
    };

    TestWebSocketServer() : TestWebSocketServer(Options{}) {}
    explicit TestWebSocketServer(Options options);
    ~TestWebSocketServer();
    TestWebSocketServer(const TestWebSocketServer&) = delete;
    TestWebSocketServer& operator=(const TestWebSocketServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "ws://127.0.0.1:port" + path ("wss://..." with TLS); `host` replaces the address.
    std::string url(const std::string& path = "/", const std::string& host = "127.0.0.1") const;

    // Every opening handshake request, answered or not, in order of arrival.
    std::vector<HandshakeRequest> handshakes() const;
    bool awaitHandshakes(std::size_t count, std::chrono::milliseconds timeout) const;
    // TCP connections accepted.
    std::size_t tcpConnections() const;

    // Accepted WebSocket connections are numbered 0, 1, ... in order of their handshakes. The
    // calls naming a connection wait up to 10 s for it to be accepted, then throw
    // std::out_of_range.
    std::size_t connectionCount() const;
    bool awaitConnections(std::size_t count, std::chrono::milliseconds timeout) const;
    HandshakeRequest request(std::size_t connection) const;
    std::vector<Frame> frames(std::size_t connection) const;
    bool awaitFrames(std::size_t connection, std::size_t count,
                     std::chrono::milliseconds timeout) const;
    // The client's close frame, if one came.
    std::optional<CloseFrame> closeReceived(std::size_t connection) const;
    // The connection has ended, whichever way.
    bool closed(std::size_t connection) const;
    bool awaitClosed(std::size_t connection, std::chrono::milliseconds timeout) const;

    void sendText(std::size_t connection, std::string text);
    void sendBinary(std::size_t connection, std::vector<std::uint8_t> bytes);
    // Starts the closing handshake with this code and phrase.
    void close(std::size_t connection, std::uint16_t code, std::string reason);
    // Drops the TCP connection with a reset, without a close frame.
    void abort(std::size_t connection);

    void stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::uint16_t port_ = 0;
    bool tls_ = false;
};

}  // namespace support::websocket

// A WebSocket client (RFC 6455) for one or more connections: ws and wss, the opening
// handshake with optional following of redirects, an HTTP proxy tunnel with extra request
// headers, TLS that verifies the server's certificate and name against the system's trust
// store (OpenSSL's default paths, so SSL_CERT_FILE applies) and sends the name for SNI.
//
// Each client has one I/O thread; it delivers the events of the client's sessions and runs
// all of their reads and writes, which are queued and written one at a time. The thread ends
// by itself once the client is gone and its sessions have closed.
//
//     WebSocketClient client(options);
//     auto pending = client.connectToServer(endpoint, "wss://server.example/path");
//     if (pending.wait_for(timeout) == std::future_status::ready) session = pending.get();
#pragma once

#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/websocket/Endpoint.h"
#include "platform/websocket/Session.h"

namespace platform::websocket {

class WebSocketClient {
  public:
    struct Options {
        // Follow 301, 302, 303, 307 and 308 answers to the opening handshake, at most
        // `maxRedirects` times. A redirect from wss to ws is refused: it would move the
        // session out of TLS.
        bool followRedirects = false;
        int maxRedirects = 5;
        // "http://host:port"; empty for a direct connection.
        std::string proxy;
        // Extra header lines of the proxy's CONNECT request ("Proxy-Authorization", ...).
        std::vector<std::pair<std::string, std::string>> proxyHeaders;
        // A received message above this size fails the session (close code 1009). Sent
        // messages have no limit.
        std::size_t maxMessageSize = 16 * 1024 * 1024;
        // The idle time-out each new session starts with; zero means none.
        std::chrono::milliseconds maxSessionIdleTimeout{0};
        // How long a closing handshake may take before the connection is dropped.
        std::chrono::milliseconds closeTimeout{10000};
        // A PEM file of trusted certificates in place of the system's trust store.
        std::string caFile;
    };

    WebSocketClient();
    explicit WebSocketClient(Options options);
    // Abandons every connect that has not completed: its result becomes a DeploymentException.
    // Open sessions stay open.
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // Starts connecting the endpoint to a ws or wss URI; the future yields the open session
    // (after the endpoint's onOpen) or a DeploymentException. Throws DeploymentException at
    // once for a URI or proxy that cannot be used.
    std::future<std::shared_ptr<Session>> connectToServer(std::shared_ptr<Endpoint> endpoint,
                                                          std::string_view uri);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::websocket

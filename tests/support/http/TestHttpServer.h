// A scripted HTTP/1.1 server on a loopback address for tests: every request is recorded and
// answered by the test's handler, on a thread per connection, with keep-alive. Give it
// certificates and it speaks HTTPS instead. Stopping (or destroying) it closes every
// connection, wakes silent replies and joins all of its threads.
//
//     TestHttpServer server([](const RecordedRequest& r) { return Reply::of(200, "hello"); });
//     ... client.get(server.url("/index.html")) ...
//     EXPECT_EQ(server.requests().at(0).target, "/index.html");
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/http/RecordedRequest.h"
#include "support/http/Reply.h"
#include "support/http/TestCertificates.h"

namespace support::http {

class TestHttpServer {
  public:
    // Called on the connection's thread, possibly for several connections at once.
    using Handler = std::function<Reply(const RecordedRequest&)>;

    struct Options {
        std::string address = "127.0.0.1";
        std::uint16_t port = 0;  // 0: a free port
        // Serve HTTPS with this server certificate and key (kept by the caller).
        const TestCertificates* tls = nullptr;
    };

    explicit TestHttpServer(Handler handler) : TestHttpServer(std::move(handler), Options{}) {}
    TestHttpServer(Handler handler, Options options);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // A handler answering by request path (the target without its query); 404 otherwise.
    static Handler routes(std::map<std::string, Reply> replies);

    const std::string& address() const { return address_; }
    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:port" + path ("https://..." with TLS).
    std::string url(const std::string& path = "/") const;

    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    // Waits until `count` requests have arrived; false after `timeout`.
    bool awaitRequests(std::size_t count, std::chrono::milliseconds timeout) const;
    std::size_t connectionsAccepted() const { return accepted_.load(); }
    // The most connections that were open at the same time.
    std::size_t peakConnections() const { return peak_.load(); }
    std::size_t openConnections() const { return open_.load(); }
    // HTTPS only: the application protocols the last TLS client offered, comma-separated
    // ("http/1.1"); none is ever selected.
    std::string lastAlpnOffer() const;

    void stop();

  private:
    struct Connection;
    void acceptLoop();
    void serve(std::shared_ptr<Connection> connection);
    bool pauseFor(std::chrono::milliseconds pause);

    Handler handler_;
    std::string address_;
    std::uint16_t port_ = 0;
    bool https_ = false;
    void* tlsContext_ = nullptr;  // SSL_CTX
    int listener_ = -1;

    mutable std::mutex mutex_;  // guards everything below; never held while doing I/O
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::vector<RecordedRequest> requests_;
    std::vector<std::shared_ptr<Connection>> connections_;
    std::vector<std::thread> threads_;
    std::string alpnOffer_;

    std::atomic<std::size_t> accepted_{0};
    std::atomic<std::size_t> open_{0};
    std::atomic<std::size_t> peak_{0};
    std::thread acceptor_;
};

// A listening socket whose backlog is full, so that a further connection attempt is never
// answered: the way to make a connect time out without leaving the loopback network.
class UnansweredListener {
  public:
    explicit UnansweredListener(const std::string& address = "127.0.0.1");
    ~UnansweredListener();
    std::uint16_t port() const { return port_; }

  private:
    int listener_ = -1;
    int filler_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace support::http

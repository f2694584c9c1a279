// A small forward proxy for tests on 127.0.0.1 that can demand Basic credentials and records
// every request head it receives, so a test can see exactly what a client sends to its proxy:
// the absolute-form request line, the CONNECT line, the Proxy-Authorization header. Plain
// requests are forwarded with "Connection: close"; CONNECT opens a tunnel. Only targets on
// 127.0.0.0/8 are reached; others get 502. Stopping (or destroying) it closes every connection
// and joins its threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace support::proxy {

class FakeProxy {
  public:
    struct Seen {
        std::string method;
        std::string target;  // as sent: "http://127.0.0.1:80/x" or "127.0.0.1:443"
        std::optional<std::string> proxyAuthorization;
        bool admitted = false;  // false: answered 407
    };

    // With an empty user no credentials are asked for.
    explicit FakeProxy(std::string user = "", std::string password = "");
    ~FakeProxy();
    FakeProxy(const FakeProxy&) = delete;
    FakeProxy& operator=(const FakeProxy&) = delete;

    std::uint16_t port() const { return port_; }
    std::vector<Seen> requests() const;
    // "Basic " + Base64(user ":" password), the header value a client must send.
    static std::string basicCredentials(const std::string& user, const std::string& password);

    void stop();

  private:
    void acceptLoop();
    void serve(int client);
    int track(int fd);
    void untrack(int fd);

    const std::string expected_;  // the Proxy-Authorization value wanted; empty: none
    int listener_ = -1;
    std::uint16_t port_ = 0;

    mutable std::mutex mutex_;  // guards everything below; never held during I/O
    bool stopping_ = false;
    std::vector<Seen> seen_;
    std::set<int> open_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

}  // namespace support::proxy

// A real forward proxy for tests: tinyproxy on 127.0.0.1, optionally asking for Basic
// authentication, started in a temporary folder and stopped by its process id.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace support::http {

class TestProxy {
  public:
    // No authentication when `user` is empty.
    explicit TestProxy(const std::string& user = "", const std::string& password = "");
    ~TestProxy();
    TestProxy(const TestProxy&) = delete;
    TestProxy& operator=(const TestProxy&) = delete;

    std::uint16_t port() const { return port_; }
    // The proxy's log, to see which requests went through it.
    std::string log() const;

  private:
    std::string directory_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace support::http

// The HTTP proxy a WebSocket connection is tunnelled through with CONNECT, given as
// "http://host:port".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::websocket {

class HttpProxy {
  public:
    // Throws lang::IllegalArgumentException unless `text` is an "http" URI with a host
    // (port 80 when none is given). User information in it is ignored: proxy credentials
    // travel in a header of their own.
    static HttpProxy parse(std::string_view text);

    // `text` with any user information ("user:password@") taken out, so that it can be shown.
    static std::string withoutUserInfo(std::string_view text);

    const std::string& host() const noexcept { return host_; }
    std::uint16_t port() const noexcept { return port_; }

  private:
    HttpProxy() = default;
    std::string host_;
    std::uint16_t port_ = 0;
};

}  // namespace platform::websocket

// An absolute "ws" or "wss" URI, checked once, with the pieces a connection needs: where to
// connect, what to send as Host, the request target, and whether TLS is used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::websocket {

class WebSocketUri {
  public:
    // Throws lang::IllegalArgumentException unless `text` is an absolute ws or wss URI with a
    // host and without user information. The path is kept exactly (an empty one becomes "/");
    // the fragment is dropped.
    static WebSocketUri parse(std::string_view text);

    // A redirect's Location resolved against this URI. "http" and "https" locations stand
    // for "ws" and "wss". Same checks as parse().
    WebSocketUri resolve(std::string_view location) const;

    const std::string& text() const noexcept { return text_; }
    bool secure() const noexcept { return secure_; }
    // The host to resolve and to verify: a name, or an address without brackets.
    const std::string& host() const noexcept { return host_; }
    bool hostIsAddress() const noexcept { return hostIsAddress_; }
    std::uint16_t port() const noexcept { return port_; }
    // "host", or "host:port" when the port is not the scheme's default; IPv6 in brackets.
    const std::string& hostHeader() const noexcept { return hostHeader_; }
    // "host:port" as a proxy's CONNECT names it; IPv6 in brackets.
    std::string authority() const;
    // The path and query sent in the request line.
    const std::string& target() const noexcept { return target_; }

  private:
    WebSocketUri() = default;
    std::string text_;
    bool secure_ = false;
    std::string host_;
    bool hostIsAddress_ = false;
    bool ipv6_ = false;
    std::uint16_t port_ = 0;
    std::string hostHeader_;
    std::string target_;
};

}  // namespace platform::websocket

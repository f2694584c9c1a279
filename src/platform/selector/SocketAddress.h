// An IP address and a UDP port, convertible to and from the socket layer's address structs.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/selector/IpAddress.h"

namespace platform::selector {

class SocketAddress {
  public:
    SocketAddress() = default;
    SocketAddress(IpAddress address, std::uint16_t port) : address_(address), port_(port) {}

    const IpAddress& address() const noexcept { return address_; }
    std::uint16_t port() const noexcept { return port_; }
    // "127.0.0.1:9300", or "[::1]:9300" for IPv6.
    std::string toString() const;

    // The address as the socket layer wants it for a socket of the given family (AF_INET or
    // AF_INET6; an IPv4 address goes to an IPv6 socket in its mapped form). Nothing when an
    // IPv6 address cannot go through an IPv4 socket.
    std::optional<socklen_t> toNative(int socketFamily, sockaddr_storage& out) const;
    // Mapped IPv4 addresses come back as IPv4. Nothing for other families.
    static std::optional<SocketAddress> fromNative(const sockaddr_storage& in, socklen_t length);

    friend bool operator==(const SocketAddress&, const SocketAddress&) = default;

  private:
    IpAddress address_;
    std::uint16_t port_ = 0;
};

}  // namespace platform::selector

template <>
struct std::hash<platform::selector::SocketAddress> {
    std::size_t operator()(const platform::selector::SocketAddress& a) const noexcept {
        return std::hash<platform::selector::IpAddress>()(a.address()) * 65599 + a.port();
    }
};

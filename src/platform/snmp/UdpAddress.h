// An IPv4 address with a UDP port: where a request goes and where an answer came from.
// Printed "10.0.0.5/161".
#pragma once

#include <netinet/in.h>

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform::snmp {

class UdpAddress {
  public:
    UdpAddress() noexcept = default;
    UdpAddress(std::array<std::uint8_t, 4> inetAddress, std::uint16_t port) noexcept
        : inetAddress_(inetAddress), port_(port) {}
    // "a.b.c.d/port" or "a.b.c.d" (port 161); throws IllegalArgumentException otherwise.
    static UdpAddress parse(std::string_view text);
    static UdpAddress fromSockaddr(const sockaddr_in& address) noexcept;

    const std::array<std::uint8_t, 4>& getInetAddress() const noexcept { return inetAddress_; }
    std::uint16_t getPort() const noexcept { return port_; }
    // The same IP address with another port.
    UdpAddress withPort(std::uint16_t port) const noexcept { return {inetAddress_, port}; }

    sockaddr_in toSockaddr() const noexcept;
    std::string inetAddressText() const;
    std::string toString() const;

    auto operator<=>(const UdpAddress&) const noexcept = default;
    bool operator==(const UdpAddress&) const noexcept = default;

  private:
    std::array<std::uint8_t, 4> inetAddress_{};
    std::uint16_t port_ = 0;
};

}  // namespace platform::snmp

template <>
struct std::hash<platform::snmp::UdpAddress> {
    std::size_t operator()(const platform::snmp::UdpAddress& a) const noexcept {
        const auto& ip = a.getInetAddress();
        const std::uint64_t v = std::uint64_t{ip[0]} << 40 | std::uint64_t{ip[1]} << 32 |
                                std::uint64_t{ip[2]} << 24 | std::uint64_t{ip[3]} << 16 |
                                a.getPort();
        return std::hash<std::uint64_t>{}(v);
    }
};

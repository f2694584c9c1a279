#include "platform/snmp/UdpAddress.h"

#include <arpa/inet.h>

#include <cstring>

#include "platform/lang/Exceptions.h"
#include "platform/snmp/SnmpConstants.h"

namespace platform::snmp {

UdpAddress UdpAddress::parse(std::string_view text) {
    const std::size_t slash = text.find('/');
    const std::string ip(text.substr(0, slash));
    in_addr addr{};
    if (inet_pton(AF_INET, ip.c_str(), &addr) != 1) {
        throw lang::IllegalArgumentException("Invalid UDP address: " + std::string(text));
    }
    std::uint32_t port = SnmpConstants::DEFAULT_PORT;
    if (slash != std::string_view::npos) {
        const std::string_view digits = text.substr(slash + 1);
        if (digits.empty() || digits.size() > 5) {
            throw lang::IllegalArgumentException("Invalid UDP address: " + std::string(text));
        }
        port = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') {
                throw lang::IllegalArgumentException("Invalid UDP address: " + std::string(text));
            }
            port = port * 10 + static_cast<std::uint32_t>(c - '0');
        }
        if (port > 65535) {
            throw lang::IllegalArgumentException("Invalid UDP address: " + std::string(text));
        }
    }
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &addr.s_addr, 4);
    return UdpAddress(bytes, static_cast<std::uint16_t>(port));
}

UdpAddress UdpAddress::fromSockaddr(const sockaddr_in& address) noexcept {
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &address.sin_addr.s_addr, 4);
    return UdpAddress(bytes, ntohs(address.sin_port));
}

sockaddr_in UdpAddress::toSockaddr() const noexcept {
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = htons(port_);
    std::memcpy(&out.sin_addr.s_addr, inetAddress_.data(), 4);
    return out;
}

std::string UdpAddress::inetAddressText() const {
    return std::to_string(inetAddress_[0]) + '.' + std::to_string(inetAddress_[1]) + '.' +
           std::to_string(inetAddress_[2]) + '.' + std::to_string(inetAddress_[3]);
}

std::string UdpAddress::toString() const {
    return inetAddressText() + '/' + std::to_string(port_);
}

}  // namespace platform::snmp

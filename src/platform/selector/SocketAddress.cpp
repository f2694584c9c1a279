#include "platform/selector/SocketAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <cstring>

namespace platform::selector {

std::string SocketAddress::toString() const {
    if (address_.family() == IpAddress::Family::V6)
        return "[" + address_.toString() + "]:" + std::to_string(port_);
    return address_.toString() + ":" + std::to_string(port_);
}

std::optional<socklen_t> SocketAddress::toNative(int socketFamily, sockaddr_storage& out) const {
    std::memset(&out, 0, sizeof out);
    if (socketFamily == AF_INET) {
        if (address_.family() != IpAddress::Family::V4) return std::nullopt;
        auto& in = reinterpret_cast<sockaddr_in&>(out);
        in.sin_family = AF_INET;
        in.sin_port = htons(port_);
        std::memcpy(&in.sin_addr, address_.bytes(), 4);
        return sizeof(sockaddr_in);
    }
    auto& in6 = reinterpret_cast<sockaddr_in6&>(out);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(port_);
    if (address_.family() == IpAddress::Family::V4) {
        in6.sin6_addr.s6_addr[10] = 0xFF;
        in6.sin6_addr.s6_addr[11] = 0xFF;
        std::memcpy(&in6.sin6_addr.s6_addr[12], address_.bytes(), 4);
    } else {
        std::memcpy(&in6.sin6_addr, address_.bytes(), 16);
    }
    return sizeof(sockaddr_in6);
}

std::optional<SocketAddress> SocketAddress::fromNative(const sockaddr_storage& in,
                                                       socklen_t length) {
    if (in.ss_family == AF_INET && length >= sizeof(sockaddr_in)) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(in);
        std::array<std::uint8_t, 4> bytes;
        std::memcpy(bytes.data(), &v4.sin_addr, 4);
        return SocketAddress(IpAddress::v4(bytes), ntohs(v4.sin_port));
    }
    if (in.ss_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(in);
        std::array<std::uint8_t, 16> bytes;
        std::memcpy(bytes.data(), &v6.sin6_addr, 16);
        return SocketAddress(IpAddress::v6(bytes), ntohs(v6.sin6_port));
    }
    return std::nullopt;
}

}  // namespace platform::selector

#include "platform/selector/HostResolver.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "platform/selector/ChannelExceptions.h"

namespace platform::selector {

IpAddress resolveHost(std::string_view host) {
    if (host.empty()) return IpAddress::loopback();
    if (auto literal = IpAddress::parse(host)) return *literal;
    const std::string name(host);
    if (name.find('\0') != std::string::npos)
        throw UnknownHostException(name + ": Name or service not known");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (rc != 0 || !found) throw UnknownHostException(name + ": " + ::gai_strerror(rc));
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
    for (const addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family == AF_INET) {
            std::array<std::uint8_t, 4> bytes;
            std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr,
                        4);
            return IpAddress::v4(bytes);
        }
        if (a->ai_family == AF_INET6) {
            std::array<std::uint8_t, 16> bytes;
            std::memcpy(bytes.data(),
                        &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr, 16);
            return IpAddress::v6(bytes);
        }
    }
    throw UnknownHostException(name + ": Name or service not known");
}

}  // namespace platform::selector

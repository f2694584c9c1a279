#include "tavrel/api/common/discovery/NameResolverImpl.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "platform/selector/ChannelExceptions.h"

namespace tavrel::api::common::discovery {

using platform::selector::IpAddress;

const NameResolver::Ptr& NameResolver::system() {
    // Never destroyed: probe threads may still resolve while the process exits.
    static const auto* resolver = new Ptr(std::make_shared<const NameResolverImpl>());
    return *resolver;
}

IpAddress NameResolverImpl::resolve(std::string_view host) const {
    if (auto literal = IpAddress::parse(host)) return *literal;
    const std::string name(host);
    if (name.empty() || name.find('\0') != std::string::npos)
        throw platform::selector::UnknownHostException(name);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (rc != 0 || !found)
        throw platform::selector::UnknownHostException(name + ": " + gai_strerror(rc));
    std::optional<IpAddress> v4, v6;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && !v4) {
            std::array<std::uint8_t, 4> b{};
            std::memcpy(b.data(), &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr, 4);
            v4 = IpAddress::v4(b);
        } else if (a->ai_family == AF_INET6 && !v6) {
            std::array<std::uint8_t, 16> b{};
            std::memcpy(b.data(), &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr,
                        16);
            v6 = IpAddress::v6(b);
        }
    }
    freeaddrinfo(found);
    if (v4) return *v4;
    if (v6) return *v6;
    throw platform::selector::UnknownHostException(name);
}

}  // namespace tavrel::api::common::discovery

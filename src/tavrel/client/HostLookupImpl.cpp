#include "tavrel/client/HostLookupImpl.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "platform/selector/ChannelExceptions.h"

namespace tavrel::client {

using platform::selector::IpAddress;
using platform::selector::UnknownHostException;

const HostLookup::Ptr& HostLookup::system() {
    // Never destroyed: query threads may still resolve while the process exits.
    static const auto* lookup = new Ptr(std::make_shared<const HostLookupImpl>());
    return *lookup;
}

std::vector<IpAddress> HostLookupImpl::resolveAll(std::string_view host) const {
    if (auto literal = IpAddress::parse(host)) return {*literal};
    const std::string name(host);
    if (name.empty() || name.find('\0') != std::string::npos)
        throw UnknownHostException(name + ": Name or service not known");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (rc != 0 || !found) throw UnknownHostException(name + ": " + ::gai_strerror(rc));
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
    std::vector<IpAddress> addresses;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        IpAddress address;
        if (a->ai_family == AF_INET) {
            std::array<std::uint8_t, 4> bytes;
            std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr,
                        4);
            address = IpAddress::v4(bytes);
        } else if (a->ai_family == AF_INET6) {
            std::array<std::uint8_t, 16> bytes;
            std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr,
                        16);
            address = IpAddress::v6(bytes);
        } else {
            continue;
        }
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(address);
    }
    if (addresses.empty()) throw UnknownHostException(name + ": Name or service not known");
    return addresses;
}

std::optional<std::string> HostLookupImpl::reverse(const IpAddress& address) const {
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (address.family() == IpAddress::Family::V4) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        v4->sin_family = AF_INET;
        std::memcpy(&v4->sin_addr, address.bytes(), 4);
        length = sizeof(sockaddr_in);
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        v6->sin6_family = AF_INET6;
        std::memcpy(&v6->sin6_addr, address.bytes(), 16);
        length = sizeof(sockaddr_in6);
    }
    std::array<char, NI_MAXHOST> name{};
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&storage), length, name.data(), name.size(),
                      nullptr, 0, NI_NAMEREQD) != 0) {
        return std::nullopt;
    }
    return std::string(name.data());
}

}  // namespace tavrel::client

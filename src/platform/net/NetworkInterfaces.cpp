#include "platform/net/NetworkInterfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/net/SocketException.h"

namespace platform::net {

namespace {

using selector::IpAddress;

// Leading one bits of a mask given as bytes, most significant first.
int prefixLength(const unsigned char* mask, std::size_t size) {
    int length = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const int ones = std::countl_one(static_cast<std::uint8_t>(mask[i]));
        length += ones;
        if (ones < 8) break;
    }
    return length;
}

std::optional<InterfaceAddress> addressOf(const ifaddrs& entry) {
    if (!entry.ifa_addr) return std::nullopt;
    if (entry.ifa_addr->sa_family == AF_INET) {
        std::array<std::uint8_t, 4> bytes{};
        std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in*>(entry.ifa_addr)->sin_addr,
                    4);
        int prefix = 32;
        if (entry.ifa_netmask)
            prefix = prefixLength(
                reinterpret_cast<const unsigned char*>(
                    &reinterpret_cast<const sockaddr_in*>(entry.ifa_netmask)->sin_addr),
                4);
        return InterfaceAddress{IpAddress::v4(bytes), prefix};
    }
    if (entry.ifa_addr->sa_family == AF_INET6) {
        std::array<std::uint8_t, 16> bytes{};
        std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6*>(entry.ifa_addr)->sin6_addr,
                    16);
        int prefix = 128;
        if (entry.ifa_netmask)
            prefix = prefixLength(
                reinterpret_cast<const unsigned char*>(
                    &reinterpret_cast<const sockaddr_in6*>(entry.ifa_netmask)->sin6_addr),
                16);
        return InterfaceAddress{IpAddress::v6(bytes), prefix};
    }
    return std::nullopt;
}

class SystemNetworkInterfaces final : public NetworkInterfaces {
  public:
    std::vector<NetworkInterface> getNetworkInterfaces() const override {
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0)
            throw SocketException(std::string("Unable to list the network interfaces: ") +
                                  std::strerror(errno));
        struct Collected {
            std::string name;
            NetworkInterface::Flags flags;
            std::vector<InterfaceAddress> addresses;
        };
        // getifaddrs gives one entry per interface and address, and an alias's IPv4 addresses
        // under the alias's own label.
        std::vector<Collected> collected;
        for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
            if (!entry->ifa_name) continue;
            const std::string_view name(entry->ifa_name);
            auto found = std::find_if(collected.begin(), collected.end(),
                                      [&](const Collected& c) { return c.name == name; });
            if (found == collected.end()) {
                NetworkInterface::Flags flags;
                flags.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
                flags.pointToPoint = (entry->ifa_flags & IFF_POINTOPOINT) != 0;
                // The kernel refuses ':' in interface names; it only appears in alias labels.
                flags.isVirtual = name.find(':') != std::string_view::npos;
                flags.up =
                    (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) != 0;
                collected.push_back({std::string(name), flags, {}});
                found = collected.end() - 1;
            }
            if (auto address = addressOf(*entry)) found->addresses.push_back(*address);
        }
        freeifaddrs(list);
        std::vector<NetworkInterface> interfaces;
        interfaces.reserve(collected.size());
        for (auto& c : collected)
            interfaces.emplace_back(std::move(c.name), c.flags, std::move(c.addresses));
        return interfaces;
    }
};

}  // namespace

const NetworkInterfaces& NetworkInterfaces::system() {
    static const auto* instance = new SystemNetworkInterfaces();
    return *instance;
}

}  // namespace platform::net

#include "connector/client/util/AddressResolver.h"

#include <cstdint>
#include <exception>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "connector/api/v1/Constants.h"
#include "platform/lang/Boxed.h"
#include "platform/lang/Exceptions.h"
#include "platform/logging/Logger.h"
#include "platform/net/SocketException.h"

namespace connector::client::util {

namespace {

using platform::net::InterfaceAddress;
using platform::net::NetworkInterfaces;
using platform::selector::IpAddress;

platform::logging::Logger& logger() {
    static platform::logging::Logger& instance =
        platform::logging::Logger::getLogger("com.corvanta.connector.client.util.AddressResolver");
    return instance;
}

// The IPv4 addresses of the interfaces that count, in interface order and, within an
// interface, in its address order.
std::vector<InterfaceAddress> ipv4Addresses(const NetworkInterfaces& source) {
    const std::vector<platform::net::NetworkInterface> interfaces = source.getNetworkInterfaces();
    if (interfaces.empty())
        throw platform::net::SocketException("The host reports no network interfaces");
    std::vector<InterfaceAddress> addresses;
    for (const auto& networkInterface : interfaces) {
        if (!AddressResolver::isValid(networkInterface)) continue;
        for (const auto& address : networkInterface.getInterfaceAddresses())
            if (address.address.family() == IpAddress::Family::V4) addresses.push_back(address);
    }
    return addresses;
}

// Appends each text once, keeping the first occurrence's place.
class DistinctJoin {
  public:
    void add(std::string text) {
        if (!seen_.insert(text).second) return;
        if (count_ > 0) joined_ += ',';
        joined_ += text;
        ++count_;
    }
    const std::string& text() const noexcept { return joined_; }

  private:
    std::unordered_set<std::string> seen_;
    std::string joined_;
    std::size_t count_ = 0;
};

}  // namespace

bool AddressResolver::isValid(const platform::net::NetworkInterface& networkInterface) {
    return !networkInterface.isLoopback() && !networkInterface.isPointToPoint() &&
           !networkInterface.isVirtual() && networkInterface.isUp();
}

std::string AddressResolver::getAddressAsString(const InterfaceAddress& address) {
    const int prefix = address.networkPrefixLength;
    if (prefix < 0 || prefix > 32)
        throw platform::lang::IllegalArgumentException("Invalid IPv4 network prefix length: " +
                                                       std::to_string(prefix));
    const std::uint8_t* bytes = address.address.bytes();
    const std::uint32_t value = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                                std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
    // A shift by 32 is undefined, so prefix 0 gets its empty mask directly.
    const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
    const std::uint32_t network = value & mask;
    return std::to_string(network >> 24) + '.' + std::to_string(network >> 16 & 0xFF) + '.' +
           std::to_string(network >> 8 & 0xFF) + '.' + std::to_string(network & 0xFF) + '/' +
           std::to_string(prefix);
}

std::shared_ptr<const platform::lang::Set> AddressResolver::getAddresses(
    const NetworkInterfaces& interfaces) {
    try {
        platform::lang::Set::Builder networks;
        for (const auto& address : ipv4Addresses(interfaces))
            networks.add(platform::lang::String::of(getAddressAsString(address)));
        return networks.build();
    } catch (...) {
        logger().log(platform::logging::Level::SEVERE, "Exception resolving local address",
                     std::current_exception());
        return platform::lang::Set::empty();
    }
}

api::v1::AgentCredentials::Params AddressResolver::getLocalAddresses(
    const NetworkInterfaces& interfaces, const platform::net::NameService& names) {
    try {
        const std::vector<InterfaceAddress> addresses = ipv4Addresses(interfaces);
        DistinctJoin ips;
        DistinctJoin hostNames;
        for (const auto& address : addresses) ips.add(address.address.toString());
        // One reverse lookup per distinct address: a repeated address has the same name.
        std::unordered_set<std::string> looked;
        for (const auto& address : addresses) {
            std::string text = address.address.toString();
            if (!looked.insert(text).second) continue;
            hostNames.add(names.getHostName(address.address).value_or(std::move(text)));
        }
        return {{std::string(api::v1::Constants::AGENT_HOSTNAME), hostNames.text()},
                {std::string(api::v1::Constants::AGENT_IP), ips.text()}};
    } catch (...) {
        logger().log(platform::logging::Level::SEVERE, "Exception resolving local address",
                     std::current_exception());
        return {};
    }
}

}  // namespace connector::client::util

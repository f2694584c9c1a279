// Where the agent sits on the customer's network: the IPv4 networks the host is attached to,
// and its IPv4 addresses and host names. Collected once at start-up for the credentials that
// open every connection to the server. Loopback, point-to-point, alias and down interfaces do
// not count, nor do IPv6 addresses.
#pragma once

#include <memory>
#include <string>

#include "connector/api/v1/AgentCredentials.h"
#include "platform/lang/Collections.h"
#include "platform/net/InterfaceAddress.h"
#include "platform/net/NameService.h"
#include "platform/net/NetworkInterface.h"
#include "platform/net/NetworkInterfaces.h"

namespace connector::client::util {

class AddressResolver {
  public:
    AddressResolver() = delete;

    // The host's networks as "192.168.1.0/24" texts (a set of platform::lang::String), each
    // once; empty, with a SEVERE line, when the interfaces cannot be listed.
    static std::shared_ptr<const platform::lang::Set> getAddresses(
        const platform::net::NetworkInterfaces& interfaces =
            platform::net::NetworkInterfaces::system());

    // AGENT_HOSTNAME then AGENT_IP: the names and the addresses of the host's IPv4 addresses,
    // each once, joined with ","; an address without a name stands for its own name. Empty (no
    // keys at all), with a SEVERE line, when the interfaces cannot be listed.
    static api::v1::AgentCredentials::Params getLocalAddresses(
        const platform::net::NetworkInterfaces& interfaces =
            platform::net::NetworkInterfaces::system(),
        const platform::net::NameService& names = platform::net::NameService::system());

    // Whether an interface's addresses count: up, and neither loopback, point-to-point nor an
    // alias.
    static bool isValid(const platform::net::NetworkInterface& networkInterface);
    // The network of one IPv4 interface address: "192.168.1.0/24" for 192.168.1.20 with prefix
    // 24. Throws platform::lang::IllegalArgumentException for a prefix outside 0 to 32.
    static std::string getAddressAsString(const platform::net::InterfaceAddress& address);
};

}  // namespace connector::client::util

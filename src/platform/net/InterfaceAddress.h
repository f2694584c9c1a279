// One address of a network interface with the prefix length of its network.
#pragma once

#include "platform/selector/IpAddress.h"

namespace platform::net {

struct InterfaceAddress {
    selector::IpAddress address;
    // Leading one bits of the network mask: 0 to 32 for IPv4, 0 to 128 for IPv6.
    int networkPrefixLength = 0;

    friend bool operator==(const InterfaceAddress&, const InterfaceAddress&) = default;
};

}  // namespace platform::net

// Receives what a transport takes in, on the transport's receive thread.
#pragma once

#include <cstdint>
#include <span>

#include "platform/snmp/UdpAddress.h"

namespace platform::snmp {

class TransportMapping;

class TransportListener {
  public:
    virtual ~TransportListener() = default;
    // One whole datagram from `source`. Must not block: the same thread receives every answer.
    virtual void processMessage(TransportMapping& transport, const UdpAddress& source,
                                std::span<const std::uint8_t> message) = 0;
    // The transport was closed; nothing more will arrive.
    virtual void transportClosed(TransportMapping&) {}
};

}  // namespace platform::snmp

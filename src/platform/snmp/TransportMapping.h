// A message transport: sends whole messages to an address and hands every message it receives
// to its listeners on its own receive thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/snmp/TransportListener.h"
#include "platform/snmp/UdpAddress.h"

namespace platform::snmp {

class TransportMapping {
  public:
    virtual ~TransportMapping() = default;

    // Starts the receive thread. Throws lang::IOException when that is impossible.
    virtual void listen() = 0;
    // Stops receiving and releases the socket; later sends fail. Closing twice changes nothing.
    virtual void close() = 0;
    virtual bool isListening() const noexcept = 0;
    // Throws lang::IOException when the transport is closed or the system refuses the message.
    virtual void sendMessage(const UdpAddress& address, std::span<const std::uint8_t> message) = 0;
    // The address the socket is bound to (with the port the system chose).
    virtual UdpAddress getListenAddress() const = 0;

    // Listeners are held weakly: a listener that is gone is skipped.
    virtual void addTransportListener(std::weak_ptr<TransportListener> listener) = 0;
    virtual void removeTransportListener(const TransportListener* listener) = 0;
};

}  // namespace platform::snmp

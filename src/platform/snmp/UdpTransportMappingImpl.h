// The engine's UDP transport: one IPv4 socket with a raised receive buffer and one receive
// thread shared by every request. Datagrams are sent from the caller's thread.
#pragma once

#include <memory>
#include <mutex>
#include <thread>

#include "platform/snmp/TransportMapping.h"
#include "platform/snmp/log/LogAdapter.h"

namespace platform::snmp {

class UdpTransportMappingImpl final : public TransportMapping {
  public:
    static constexpr int DEFAULT_RECEIVE_BUFFER_BYTES = 4 * 1024 * 1024;

    // Opens and binds the socket (0.0.0.0 with a port the system chooses, by default). Throws
    // lang::IOException when the socket cannot be made.
    explicit UdpTransportMappingImpl(UdpAddress bindAddress = {},
                                     int receiveBufferBytes = DEFAULT_RECEIVE_BUFFER_BYTES);
    // Closes the transport and joins its receive thread.
    ~UdpTransportMappingImpl() override;
    UdpTransportMappingImpl(const UdpTransportMappingImpl&) = delete;
    UdpTransportMappingImpl& operator=(const UdpTransportMappingImpl&) = delete;

    void listen() override;
    void close() override;
    bool isListening() const noexcept override;
    void sendMessage(const UdpAddress& address, std::span<const std::uint8_t> message) override;
    UdpAddress getListenAddress() const override;
    void addTransportListener(std::weak_ptr<TransportListener> listener) override;
    void removeTransportListener(const TransportListener* listener) override;

    struct State;

  private:
    std::shared_ptr<State> state_;
    std::mutex lifecycleMutex_;  // guards thread_ and the listen/close transitions
    std::thread thread_;
};

}  // namespace platform::snmp

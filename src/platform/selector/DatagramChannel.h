// A non-blocking UDP socket: bound once, sends one datagram to an address, receives one
// datagram with its source. It reaches IPv4 and IPv6 peers from one dual-stack socket where the
// host has IPv6, else IPv4 only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "platform/selector/SocketAddress.h"

namespace platform::selector {

class DatagramChannel {
  public:
    // A new unbound socket; IOException when the system refuses one.
    static std::shared_ptr<DatagramChannel> open();
    ~DatagramChannel();
    DatagramChannel(const DatagramChannel&) = delete;
    DatagramChannel& operator=(const DatagramChannel&) = delete;

    // Binds to the wildcard address and `port` (0: a free port the system picks).
    void bindAny(std::uint16_t port);
    // Binds to one local address.
    void bind(const SocketAddress& local);
    SocketAddress localAddress() const;

    // Sends the whole datagram in one go. Returns its size, or 0 when the socket cannot take
    // it now. IOException when the system refuses it.
    std::size_t send(std::span<const std::uint8_t> datagram, const SocketAddress& target);
    // Receives one waiting datagram into `buffer`; what does not fit is lost. Nothing when no
    // datagram is waiting. IOException on a receive failure.
    struct Received {
        SocketAddress source;
        std::size_t length;
    };
    std::optional<Received> receive(std::span<std::uint8_t> buffer);

    bool isOpen() const;
    // Closing twice is harmless.
    void close();

    // Runs f(fd) while the socket is open and cannot be closed underneath; throws
    // ClosedChannelException when it is closed. For the selector.
    template <class F>
    decltype(auto) withDescriptor(F&& f) const {
        std::lock_guard lock(mutex_);
        if (fd_ < 0) throwClosed();
        return f(fd_);
    }

  private:
    DatagramChannel(int fd, int family) : fd_(fd), family_(family) {}
    [[noreturn]] static void throwClosed();

    // Guards fd_ against a close while another thread uses it; held only around calls that
    // never block.
    mutable std::mutex mutex_;
    int fd_;
    const int family_;
};

}  // namespace platform::selector

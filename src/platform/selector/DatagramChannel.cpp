#include "platform/selector/DatagramChannel.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/lang/Exceptions.h"
#include "platform/selector/ChannelExceptions.h"

namespace platform::selector {

namespace {

[[noreturn]] void throwErrno(int error) {
    throw lang::IOException(std::strerror(error));
}

}  // namespace

std::shared_ptr<DatagramChannel> DatagramChannel::open() {
    int family = AF_INET6;
    int fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        int off = 0;
        if (::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        family = AF_INET;
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) throwErrno(errno);
    }
    return std::shared_ptr<DatagramChannel>(new DatagramChannel(fd, family));
}

DatagramChannel::~DatagramChannel() {
    close();
}

void DatagramChannel::throwClosed() {
    throw ClosedChannelException();
}

void DatagramChannel::bindAny(std::uint16_t port) {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) throwClosed();
    sockaddr_storage native{};
    socklen_t length;
    if (family_ == AF_INET6) {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(native);
        in6.sin6_family = AF_INET6;
        in6.sin6_addr = in6addr_any;
        in6.sin6_port = htons(port);
        length = sizeof in6;
    } else {
        auto& in = reinterpret_cast<sockaddr_in&>(native);
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_ANY);
        in.sin_port = htons(port);
        length = sizeof in;
    }
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&native), length) != 0) throwErrno(errno);
}

void DatagramChannel::bind(const SocketAddress& local) {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) throwClosed();
    sockaddr_storage native;
    auto length = local.toNative(family_, native);
    if (!length) throw lang::IOException("Address family not supported by protocol");
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&native), *length) != 0) throwErrno(errno);
}

SocketAddress DatagramChannel::localAddress() const {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) throwClosed();
    sockaddr_storage native{};
    socklen_t length = sizeof native;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&native), &length) != 0) throwErrno(errno);
    auto address = SocketAddress::fromNative(native, length);
    if (!address) throw lang::IOException("Address family not supported by protocol");
    return *address;
}

std::size_t DatagramChannel::send(std::span<const std::uint8_t> datagram,
                                  const SocketAddress& target) {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) throwClosed();
    sockaddr_storage native;
    auto length = target.toNative(family_, native);
    if (!length) throw lang::IOException("Address family not supported by protocol");
    for (;;) {
        ssize_t sent = ::sendto(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                                reinterpret_cast<sockaddr*>(&native), *length);
        if (sent >= 0) return static_cast<std::size_t>(sent);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        throwErrno(errno);
    }
}

std::optional<DatagramChannel::Received> DatagramChannel::receive(std::span<std::uint8_t> buffer) {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) throwClosed();
    for (;;) {
        sockaddr_storage native{};
        socklen_t length = sizeof native;
        ssize_t got = ::recvfrom(fd_, buffer.data(), buffer.size(), 0,
                                 reinterpret_cast<sockaddr*>(&native), &length);
        if (got >= 0) {
            auto source = SocketAddress::fromNative(native, length);
            if (!source) continue;  // not an IP peer: nothing this channel can answer
            return Received{*source, static_cast<std::size_t>(got)};
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
        throwErrno(errno);
    }
}

bool DatagramChannel::isOpen() const {
    std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

void DatagramChannel::close() {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

}  // namespace platform::selector

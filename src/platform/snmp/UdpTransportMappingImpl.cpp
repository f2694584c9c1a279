#include "platform/snmp/UdpTransportMappingImpl.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/lang/Exceptions.h"
#include "platform/snmp/log/LogFactory.h"

namespace platform::snmp {

namespace {

constexpr std::size_t BATCH = 16;
// Larger than any UDP payload over IPv4, so no datagram is cut short.
constexpr std::size_t DATAGRAM_BUFFER = 65536;

std::string systemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

struct UdpTransportMappingImpl::State {
    int fd = -1;
    int wakeFd = -1;
    std::atomic<bool> listening{false};
    std::atomic<bool> closed{false};
    // Senders hold it shared while they use fd; close() holds it exclusively to release fd.
    std::shared_mutex fdMutex;
    std::mutex listenersMutex;
    std::shared_ptr<const std::vector<std::weak_ptr<TransportListener>>> listeners =
        std::make_shared<const std::vector<std::weak_ptr<TransportListener>>>();
    std::shared_ptr<log::LogAdapter> logger;
    TransportMapping* owner = nullptr;

    ~State() {
        if (fd >= 0) ::close(fd);
        if (wakeFd >= 0) ::close(wakeFd);
    }

    void receiveLoop();
    void dispatch(const UdpAddress& source, std::span<const std::uint8_t> message);
};

void UdpTransportMappingImpl::State::dispatch(const UdpAddress& source,
                                              std::span<const std::uint8_t> message) {
    std::shared_ptr<const std::vector<std::weak_ptr<TransportListener>>> snapshot;
    {
        std::lock_guard lock(listenersMutex);
        snapshot = listeners;
    }
    for (const auto& weak : *snapshot) {
        const auto listener = weak.lock();
        if (!listener) continue;
        try {
            listener->processMessage(*owner, source, message);
        } catch (...) {
            logger->error("Exception while processing a message from " + source.toString(),
                          std::current_exception());
        }
    }
}

void UdpTransportMappingImpl::State::receiveLoop() {
    pthread_setname_np(pthread_self(), "SnmpListen");
    // Left uninitialised: only the pages datagrams are received into become resident, not
    // the whole megabyte of the batch.
    const std::unique_ptr<std::uint8_t[]> buffers(new std::uint8_t[BATCH * DATAGRAM_BUFFER]);
    std::vector<mmsghdr> messages(BATCH);
    std::vector<iovec> iovecs(BATCH);
    std::vector<sockaddr_in> sources(BATCH);
    while (!closed.load(std::memory_order_acquire)) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            logger->error(systemError("poll on the SNMP socket failed"));
            break;
        }
        if (fds[1].revents != 0) break;
        if (fds[0].revents == 0) continue;
        while (!closed.load(std::memory_order_acquire)) {
            for (std::size_t i = 0; i < BATCH; ++i) {
                iovecs[i] = {buffers.get() + i * DATAGRAM_BUFFER, DATAGRAM_BUFFER};
                messages[i] = {};
                messages[i].msg_hdr.msg_name = &sources[i];
                messages[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
                messages[i].msg_hdr.msg_iov = &iovecs[i];
                messages[i].msg_hdr.msg_iovlen = 1;
            }
            const int n = ::recvmmsg(fd, messages.data(), BATCH, MSG_DONTWAIT, nullptr);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK && logger->isDebugEnabled()) {
                    logger->debug(systemError("Receiving on the SNMP socket failed"));
                }
                break;
            }
            for (int i = 0; i < n && !closed.load(std::memory_order_acquire); ++i) {
                const mmsghdr& m = messages[static_cast<std::size_t>(i)];
                const UdpAddress source =
                    UdpAddress::fromSockaddr(sources[static_cast<std::size_t>(i)]);
                if (m.msg_hdr.msg_flags & MSG_TRUNC) {
                    if (logger->isDebugEnabled()) {
                        logger->debug("Dropped an oversized datagram from " + source.toString());
                    }
                    continue;
                }
                dispatch(source, std::span<const std::uint8_t>(
                                     buffers.get() + static_cast<std::size_t>(i) * DATAGRAM_BUFFER,
                                     m.msg_len));
            }
            if (static_cast<std::size_t>(n) < BATCH) break;
        }
    }
}

UdpTransportMappingImpl::UdpTransportMappingImpl(UdpAddress bindAddress, int receiveBufferBytes)
    : state_(std::make_shared<State>()) {
    state_->logger = log::LogFactory::getLogger("platform.snmp.UdpTransportMappingImpl");
    state_->owner = this;
    state_->fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (state_->fd < 0) throw lang::IOException(systemError("Cannot open a UDP socket"));
    if (receiveBufferBytes > 0 &&
        ::setsockopt(state_->fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes,
                     sizeof receiveBufferBytes) != 0) {
        state_->logger->warn(systemError("Cannot raise the UDP receive buffer"));
    }
    const sockaddr_in address = bindAddress.toSockaddr();
    if (::bind(state_->fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw lang::IOException(
            systemError(("Cannot bind UDP socket to " + bindAddress.toString()).c_str()));
    }
    state_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state_->wakeFd < 0) throw lang::IOException(systemError("Cannot create an eventfd"));
}

UdpTransportMappingImpl::~UdpTransportMappingImpl() {
    close();
}

void UdpTransportMappingImpl::listen() {
    std::lock_guard lock(lifecycleMutex_);
    if (state_->closed.load()) throw lang::IOException("Transport is closed");
    if (state_->listening.load()) return;
    state_->listening.store(true, std::memory_order_release);
    thread_ = std::thread([state = state_] { state->receiveLoop(); });
    if (state_->logger->isDebugEnabled()) {
        state_->logger->debug("Listening on " + getListenAddress().toString());
    }
}

void UdpTransportMappingImpl::close() {
    std::lock_guard lock(lifecycleMutex_);
    if (state_->closed.exchange(true)) return;
    state_->listening.store(false, std::memory_order_release);
    const std::uint64_t one = 1;
    if (::write(state_->wakeFd, &one, sizeof one) < 0 && errno != EAGAIN) {
        state_->logger->error(systemError("Cannot wake the SNMP receive thread"));
    }
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
    {
        std::unique_lock fdLock(state_->fdMutex);
        if (state_->fd >= 0) {
            ::close(state_->fd);
            state_->fd = -1;
        }
    }
    std::shared_ptr<const std::vector<std::weak_ptr<TransportListener>>> snapshot;
    {
        std::lock_guard listenersLock(state_->listenersMutex);
        snapshot = state_->listeners;
    }
    for (const auto& weak : *snapshot) {
        if (auto listener = weak.lock()) listener->transportClosed(*this);
    }
}

bool UdpTransportMappingImpl::isListening() const noexcept {
    return state_->listening.load(std::memory_order_acquire);
}

void UdpTransportMappingImpl::sendMessage(const UdpAddress& address,
                                          std::span<const std::uint8_t> message) {
    std::shared_lock lock(state_->fdMutex);
    if (state_->closed.load(std::memory_order_acquire) || state_->fd < 0) {
        throw lang::IOException("Transport is closed");
    }
    const sockaddr_in to = address.toSockaddr();
    while (true) {
        const ssize_t sent = ::sendto(state_->fd, message.data(), message.size(), 0,
                                      reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (sent >= 0) return;
        if (errno == EINTR) continue;
        throw lang::IOException(systemError(("Cannot send to " + address.toString()).c_str()));
    }
}

UdpAddress UdpTransportMappingImpl::getListenAddress() const {
    std::shared_lock lock(state_->fdMutex);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (state_->fd < 0 ||
        ::getsockname(state_->fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return {};
    }
    return UdpAddress::fromSockaddr(address);
}

void UdpTransportMappingImpl::addTransportListener(std::weak_ptr<TransportListener> listener) {
    std::lock_guard lock(state_->listenersMutex);
    auto next = std::make_shared<std::vector<std::weak_ptr<TransportListener>>>(*state_->listeners);
    next->push_back(std::move(listener));
    state_->listeners = std::move(next);
}

void UdpTransportMappingImpl::removeTransportListener(const TransportListener* listener) {
    std::lock_guard lock(state_->listenersMutex);
    auto next = std::make_shared<std::vector<std::weak_ptr<TransportListener>>>();
    for (const auto& weak : *state_->listeners) {
        const auto held = weak.lock();
        if (held && held.get() != listener) next->push_back(weak);
    }
    state_->listeners = std::move(next);
}

}  // namespace platform::snmp

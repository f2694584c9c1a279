#include "support/tipsi/TipsiDeviceSimulator.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace support::tipsi {

namespace {

void put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void put32(Bytes& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v >> 16));
    put16(out, static_cast<std::uint16_t>(v));
}

std::uint32_t get32(const Bytes& in, std::size_t at) {
    return std::uint32_t{in[at]} << 24 | std::uint32_t{in[at + 1]} << 16 |
           std::uint32_t{in[at + 2]} << 8 | in[at + 3];
}

sockaddr_in native(const Endpoint& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    if (inet_pton(AF_INET, endpoint.ip.c_str(), &address.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address: " + endpoint.ip);
    return address;
}

Endpoint endpointOf(const sockaddr_storage& storage) {
    Endpoint endpoint;
    char text[INET6_ADDRSTRLEN] = {};
    if (storage.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(storage);
        inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        endpoint.port = ntohs(in.sin_port);
    } else if (storage.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(storage);
        inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
        endpoint.port = ntohs(in6.sin6_port);
    }
    endpoint.ip = text;
    return endpoint;
}

int bindSocket(const std::string& ip, std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    sockaddr_in address = native({ip, port});
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        int error = errno;
        ::close(fd);
        throw std::runtime_error("bind " + ip + ":" + std::to_string(port) + ": " +
                                 std::strerror(error));
    }
    return fd;
}

}  // namespace

Bytes responseDatagram(std::int32_t transactionId, std::int16_t packetId, std::uint16_t sequence,
                       std::uint8_t flags, std::uint8_t commandOrLu,
                       std::span<const std::uint8_t> data, std::uint8_t printerDigit,
                       std::optional<std::uint16_t> lengthField) {
    Bytes out = {0x01, 0x01, 0x40, printerDigit};
    put16(out, static_cast<std::uint16_t>(packetId));
    put16(out, sequence);
    put32(out, static_cast<std::uint32_t>(transactionId));
    out.push_back(0xA5);
    put16(out, lengthField.value_or(static_cast<std::uint16_t>(data.size() + 2)));
    out.push_back(flags);
    out.push_back(commandOrLu);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<Outgoing> answer(const HostCommand& command, const Answer& shape) {
    std::vector<Outgoing> out;
    const std::size_t chunk = std::max<std::size_t>(shape.chunk, 1);
    std::size_t offset = 0;
    std::uint16_t sequence = 0;
    do {
        std::size_t take = std::min(chunk, shape.data.size() - offset);
        bool last = offset + take == shape.data.size();
        std::uint8_t flags = static_cast<std::uint8_t>((shape.flags & ~0x20) | (last ? 0 : 0x20));
        Outgoing datagram;
        datagram.bytes = responseDatagram(
            shape.transactionId.value_or(command.transactionId),
            static_cast<std::int16_t>(shape.firstPacketId + sequence), sequence, flags,
            shape.commandOrLu, std::span(shape.data).subspan(offset, take), shape.printerDigit);
        out.push_back(std::move(datagram));
        offset += take;
        ++sequence;
    } while (offset < shape.data.size());
    return out;
}

TipsiDeviceSimulator::TipsiDeviceSimulator(std::string ip, std::uint16_t port)
    : ip_(std::move(ip)), port_(port) {
    sockets_[port_] = bindSocket(ip_, port_);
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        ::close(sockets_[port_]);
        throw std::runtime_error("eventfd failed");
    }
    thread_ = std::thread([this] { run(); });
}

TipsiDeviceSimulator::~TipsiDeviceSimulator() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    thread_.join();
    for (auto& [port, fd] : sockets_) ::close(fd);
    ::close(wakeFd_);
}

void TipsiDeviceSimulator::wake() {
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
}

void TipsiDeviceSimulator::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void TipsiDeviceSimulator::send(std::vector<Outgoing> datagrams) {
    schedule(std::move(datagrams), std::nullopt);
    wake();
}

std::vector<HostCommand> TipsiDeviceSimulator::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

std::vector<TipsiDeviceSimulator::Received> TipsiDeviceSimulator::acknowledgements() const {
    std::lock_guard lock(mutex_);
    return acknowledgements_;
}

std::vector<TipsiDeviceSimulator::Received> TipsiDeviceSimulator::others() const {
    std::lock_guard lock(mutex_);
    return others_;
}

bool TipsiDeviceSimulator::waitUntil(const std::function<bool()>& ready,
                                     std::chrono::milliseconds timeout) const {
    // `ready` reads the recorders, which take the lock themselves, so look again after every
    // change and at least every few milliseconds.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(5));
    }
    return true;
}

bool TipsiDeviceSimulator::waitForCommands(std::size_t count,
                                           std::chrono::milliseconds timeout) const {
    return waitUntil([&] { return commands().size() >= count; }, timeout);
}

bool TipsiDeviceSimulator::waitForAcknowledgements(std::size_t count,
                                                   std::chrono::milliseconds timeout) const {
    return waitUntil([&] { return acknowledgements().size() >= count; }, timeout);
}

int TipsiDeviceSimulator::socketFor(std::uint16_t port) {
    if (port == 0) port = port_;
    auto it = sockets_.find(port);
    if (it != sockets_.end()) return it->second;
    return sockets_[port] = bindSocket(ip_, port);
}

void TipsiDeviceSimulator::schedule(std::vector<Outgoing> datagrams,
                                    const std::optional<Endpoint>& replyTo) {
    auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    for (auto& datagram : datagrams) {
        Endpoint to = datagram.to ? *datagram.to : replyTo.value_or(Endpoint{});
        if (to.ip.empty()) throw std::invalid_argument("datagram without destination");
        socketFor(datagram.fromPort);  // binds now, so that a bind failure shows in the test
        queue_.push_back({now + datagram.at, nextOrder_++, std::move(datagram), std::move(to)});
    }
}

void TipsiDeviceSimulator::sendDue() {
    std::vector<Scheduled> due;
    {
        std::lock_guard lock(mutex_);
        auto now = std::chrono::steady_clock::now();
        auto split = std::stable_partition(queue_.begin(), queue_.end(),
                                           [&](const Scheduled& s) { return s.due > now; });
        due.assign(std::make_move_iterator(split), std::make_move_iterator(queue_.end()));
        queue_.erase(split, queue_.end());
    }
    std::sort(due.begin(), due.end(), [](const Scheduled& a, const Scheduled& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    for (const auto& s : due) {
        int fd;
        {
            std::lock_guard lock(mutex_);
            fd = socketFor(s.datagram.fromPort);
        }
        sockaddr_in to = native(s.to);
        ::sendto(fd, s.datagram.bytes.data(), s.datagram.bytes.size(), 0,
                 reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
}

void TipsiDeviceSimulator::run() {
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<std::uint16_t> ports;
        int timeout = -1;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            fds.push_back({wakeFd_, POLLIN, 0});
            ports.push_back(0);
            for (auto& [port, fd] : sockets_) {
                fds.push_back({fd, POLLIN, 0});
                ports.push_back(port);
            }
            if (!queue_.empty()) {
                auto next = std::min_element(queue_.begin(), queue_.end(),
                                             [](const Scheduled& a, const Scheduled& b) {
                                                 return a.due < b.due;
                                             })
                                ->due;
                auto wait = std::chrono::ceil<std::chrono::milliseconds>(
                    next - std::chrono::steady_clock::now());
                timeout = static_cast<int>(std::max<std::int64_t>(wait.count(), 0));
            }
        }
        ::poll(fds.data(), fds.size(), timeout);
        if (fds[0].revents & POLLIN) {
            std::uint64_t drained;
            [[maybe_unused]] auto got = ::read(wakeFd_, &drained, sizeof drained);
        }
        for (std::size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents & POLLIN) receiveFrom(fds[i].fd, ports[i]);
        sendDue();
    }
}

void TipsiDeviceSimulator::receiveFrom(int fd, std::uint16_t atPort) {
    for (;;) {
        Bytes buffer(65536);
        sockaddr_storage source{};
        socklen_t length = sizeof source;
        ssize_t got = ::recvfrom(fd, buffer.data(), buffer.size(), 0,
                                 reinterpret_cast<sockaddr*>(&source), &length);
        if (got < 0) return;
        buffer.resize(static_cast<std::size_t>(got));
        handleDatagram(buffer, endpointOf(source), atPort);
    }
}

void TipsiDeviceSimulator::handleDatagram(const Bytes& bytes, const Endpoint& source,
                                          std::uint16_t atPort) {
    const bool npap = bytes.size() >= 4 && bytes[0] == 0x01 && bytes[2] == 0x40;
    const bool acknowledgement = npap && bytes[1] == 0x03 && bytes.size() >= 6;
    // A host command: 8-byte NPAP header, then A5, the 16-bit length, flags, command/LU, data.
    bool command = npap && bytes[1] == 0x00 && bytes.size() >= 13 && bytes[8] == 0xA5;
    std::size_t dataLength = 0;
    if (command) {
        std::size_t lengthField = std::size_t{bytes[9]} << 8 | bytes[10];
        command = lengthField >= 2 && 13 + (lengthField - 2) <= bytes.size();
        dataLength = lengthField - 2;
    }
    Handler handler;
    HostCommand complete;
    {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
        if (acknowledgement) {
            acknowledgements_.push_back({bytes, source, atPort});
            return;
        }
        if (!command || atPort != port_) {
            others_.push_back({bytes, source, atPort});
            return;
        }
        const auto transactionId = static_cast<std::int32_t>(get32(bytes, 4));
        auto& partial = partial_[{source, transactionId}];
        partial.source = source;
        partial.printerDigit = bytes[3];
        partial.transactionId = transactionId;
        partial.flags = bytes[11];
        partial.commandOrLu = bytes[12];
        partial.data.insert(partial.data.end(), bytes.begin() + 13,
                            bytes.begin() + 13 + static_cast<std::ptrdiff_t>(dataLength));
        partial.packets++;
        partial.datagrams.push_back(bytes);
        if (partial.flags & 0x20) return;  // more packets follow
        complete = std::move(partial);
        partial_.erase({source, transactionId});
        commands_.push_back(complete);
        handler = handler_;
    }
    if (handler) schedule(handler(complete), complete.source);
}

}  // namespace support::tipsi

#include "support/snmp/TestAgent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/snmp/CommunityTarget.h"
#include "platform/snmp/MPv1.h"
#include "platform/snmp/MPv2c.h"
#include "platform/snmp/SnmpConstants.h"
#include "platform/snmp/smi/Null.h"
#include "platform/snmp/smi/OctetString.h"

namespace support::snmp {

using platform::snmp::CommunityTarget;
using platform::snmp::PDU;
using platform::snmp::SnmpConstants;
using platform::snmp::UdpAddress;
namespace smi = platform::snmp::smi;

namespace {

int bindSocket(const UdpAddress& address) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const int buffer = 4 * 1024 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    const sockaddr_in sa = address.toSockaddr();
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        const std::string error = std::strerror(errno);
        ::close(fd);
        throw std::runtime_error("bind " + address.toString() + ": " + error);
    }
    return fd;
}

UdpAddress boundAddress(int fd) {
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
    return UdpAddress::fromSockaddr(sa);
}

}  // namespace

TestAgent::TestAgent(UdpAddress address, std::string community) : community_(std::move(community)) {
    fd_ = bindSocket(address);
    address_ = boundAddress(fd_);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { run(); });
}

TestAgent::~TestAgent() {
    stop();
    ::close(fd_);
    if (replyFd_ >= 0) ::close(replyFd_);
    ::close(wakeFd_);
}

void TestAgent::stop() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
    thread_.join();
}

void TestAgent::set(const smi::OID& oid, smi::VariableRef value) {
    std::lock_guard lock(mutex_);
    table_[oid] = std::move(value);
}

UdpAddress TestAgent::answerFrom(UdpAddress from) {
    std::lock_guard lock(mutex_);
    if (replyFd_ >= 0) ::close(replyFd_);
    replyFd_ = bindSocket(from);
    return boundAddress(replyFd_);
}

void TestAgent::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

std::vector<TestAgent::Request> TestAgent::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

PDU TestAgent::answer(const Request& request) const {
    std::lock_guard lock(mutex_);
    const PDU& in = request.pdu;
    PDU out(PDU::RESPONSE);
    out.setRequestID(in.getRequestID());
    const bool v1 = request.version == SnmpConstants::VERSION_1;
    const auto next = [&](const smi::OID& oid) { return table_.upper_bound(oid); };
    const auto fail = [&](int status, std::size_t index) {
        PDU error = in;
        error.setType(PDU::RESPONSE);
        error.setErrorStatus(status);
        error.setErrorIndex(static_cast<std::int32_t>(index + 1));
        return error;
    };
    switch (in.getType()) {
        case PDU::GET:
            for (std::size_t i = 0; i < in.size(); ++i) {
                const auto& oid = in.get(i).oid();
                auto it = table_.find(oid);
                if (it != table_.end()) {
                    out.add(smi::VariableBinding(oid, it->second));
                } else if (v1) {
                    return fail(PDU::NO_SUCH_NAME, i);
                } else {
                    out.add(smi::VariableBinding(oid, smi::Null::noSuchObject()));
                }
            }
            return out;
        case PDU::GETNEXT:
            for (std::size_t i = 0; i < in.size(); ++i) {
                auto it = next(in.get(i).oid());
                if (it != table_.end()) {
                    out.add(smi::VariableBinding(it->first, it->second));
                } else if (v1) {
                    return fail(PDU::NO_SUCH_NAME, i);
                } else {
                    out.add(smi::VariableBinding(in.get(i).oid(), smi::Null::endOfMibView()));
                }
            }
            return out;
        case PDU::GETBULK: {
            const std::size_t nonRepeaters =
                std::min<std::size_t>(std::max(0, in.getNonRepeaters()), in.size());
            for (std::size_t i = 0; i < nonRepeaters; ++i) {
                auto it = next(in.get(i).oid());
                out.add(it != table_.end()
                            ? smi::VariableBinding(it->first, it->second)
                            : smi::VariableBinding(in.get(i).oid(), smi::Null::endOfMibView()));
            }
            std::vector<smi::OID> cursors;
            for (std::size_t i = nonRepeaters; i < in.size(); ++i)
                cursors.push_back(in.get(i).oid());
            for (int r = 0; r < in.getMaxRepetitions() && !cursors.empty(); ++r) {
                bool any = false;
                for (auto& cursor : cursors) {
                    auto it = next(cursor);
                    if (it != table_.end()) {
                        out.add(smi::VariableBinding(it->first, it->second));
                        cursor = it->first;
                        any = true;
                    } else {
                        out.add(smi::VariableBinding(cursor, smi::Null::endOfMibView()));
                    }
                }
                if (!any) break;
            }
            return out;
        }
        default:
            return fail(PDU::GEN_ERR, 0);
    }
}

std::optional<std::vector<std::uint8_t>> TestAgent::handle(std::span<const std::uint8_t> datagram,
                                                           const UdpAddress& source) {
    static platform::snmp::MPv1 v1;
    static platform::snmp::MPv2c v2c;
    std::optional<platform::snmp::IncomingMessage> incoming;
    int version = -1;
    for (platform::snmp::CommunityMessageProcessingModel* model :
         {static_cast<platform::snmp::CommunityMessageProcessingModel*>(&v2c),
          static_cast<platform::snmp::CommunityMessageProcessingModel*>(&v1)}) {
        try {
            incoming = model->prepareDataElements(datagram, source);
            version = model->getID();
            break;
        } catch (const std::exception&) {
        }
    }
    if (!incoming || !incoming->pdu) return std::nullopt;
    if (v1Only_ && version != SnmpConstants::VERSION_1) return std::nullopt;
    Request request{version, std::string(incoming->securityName.asChars()), *incoming->pdu, source};
    if (request.community != community_) return std::nullopt;
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        if (record_) requests_.push_back(request);
        handler = handler_;
    }
    if (silenceAfter_ >= 0 && answered_ >= silenceAfter_) return std::nullopt;
    std::optional<PDU> reply =
        handler ? handler(request, *this) : std::optional<PDU>(answer(request));
    if (!reply) return std::nullopt;
    CommunityTarget target;
    target.setVersion(version);
    target.setCommunity(incoming->securityName);
    auto& model = version == SnmpConstants::VERSION_1
                      ? static_cast<platform::snmp::CommunityMessageProcessingModel&>(v1)
                      : static_cast<platform::snmp::CommunityMessageProcessingModel&>(v2c);
    return model.prepareOutgoingMessage(target, *reply).bytes;
}

void TestAgent::run() {
    constexpr std::size_t BATCH = 32;
    constexpr std::size_t SIZE = 65536;
    std::vector<std::uint8_t> buffers(BATCH * SIZE);
    std::vector<mmsghdr> in(BATCH);
    std::vector<iovec> iov(BATCH);
    std::vector<sockaddr_in> from(BATCH);
    std::vector<std::vector<std::uint8_t>> replies(BATCH);
    std::vector<mmsghdr> out(BATCH);
    std::vector<iovec> outIov(BATCH);
    while (true) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        for (std::size_t i = 0; i < BATCH; ++i) {
            iov[i] = {buffers.data() + i * SIZE, SIZE};
            in[i] = {};
            in[i].msg_hdr.msg_name = &from[i];
            in[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
            in[i].msg_hdr.msg_iov = &iov[i];
            in[i].msg_hdr.msg_iovlen = 1;
        }
        const int n = ::recvmmsg(fd_, in.data(), BATCH, MSG_DONTWAIT, nullptr);
        if (n <= 0) continue;
        std::size_t count = 0;
        for (int i = 0; i < n; ++i) {
            const auto k = static_cast<std::size_t>(i);
            ++received_;
            if (dropFirst_ > 0) {
                --dropFirst_;
                continue;
            }
            auto reply =
                handle(std::span<const std::uint8_t>(buffers.data() + k * SIZE, in[k].msg_len),
                       UdpAddress::fromSockaddr(from[k]));
            if (!reply) continue;
            replies[count] = std::move(*reply);
            outIov[count] = {replies[count].data(), replies[count].size()};
            out[count] = {};
            out[count].msg_hdr.msg_name = &from[k];
            out[count].msg_hdr.msg_namelen = sizeof(sockaddr_in);
            out[count].msg_hdr.msg_iov = &outIov[count];
            out[count].msg_hdr.msg_iovlen = 1;
            ++count;
            ++answered_;
        }
        if (count > 0) {
            int replyFd;
            {
                std::lock_guard lock(mutex_);
                replyFd = replyFd_ >= 0 ? replyFd_ : fd_;
            }
            ::sendmmsg(replyFd, out.data(), static_cast<unsigned>(count), 0);
        }
    }
}

}  // namespace support::snmp

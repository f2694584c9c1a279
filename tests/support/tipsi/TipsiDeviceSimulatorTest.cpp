// The simulator's own byte code, checked against hand-written datagrams: the connector tests
// trust it to see what the agent really sent.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/tipsi/TipsiDeviceSimulator.h"

namespace support::tipsi {
namespace {

// A plain host socket on 127.0.0.1 playing the agent.
class RawPeer {
  public:
    RawPeer() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    ~RawPeer() { ::close(fd_); }
    void sendTo(const std::string& ip, const Bytes& bytes) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(9300);
        inet_pton(AF_INET, ip.c_str(), &to.sin_addr);
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    std::optional<Bytes> receive(int timeoutMs = 2000) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
        Bytes buffer(4096);
        auto got = ::recv(fd_, buffer.data(), buffer.size(), 0);
        if (got < 0) return std::nullopt;
        buffer.resize(static_cast<std::size_t>(got));
        return buffer;
    }

  private:
    int fd_;
};

TEST(TipsiDeviceSimulator, ReadsHostCommandsAndAnswersThroughItsHandler) {
    TipsiDeviceSimulator device("127.0.95.1");
    device.setHandler([](const HostCommand& c) {
        Answer a;
        a.flags = 0x96;
        a.commandOrLu = 0x07;
        a.data = {0xAA, 0xBB, 0xCC};
        a.chunk = 2;
        return answer(c, a);
    });
    RawPeer agent;
    // Two packets of one command, transaction id -2.
    agent.sendTo("127.0.95.1", {0x01, 0x00, 0x40, 0x31, 0xFF, 0xFF, 0xFF, 0xFE, 0xA5, 0x00, 0x03,
                                0x70, 0x21, 0x01});
    agent.sendTo("127.0.95.1", {0x01, 0x00, 0x40, 0x31, 0xFF, 0xFF, 0xFF, 0xFE, 0xA5, 0x00, 0x04,
                                0x50, 0x21, 0x02, 0x03});
    auto first = agent.receive();
    auto second = agent.receive();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, (Bytes{0x01, 0x01, 0x40, 0x31, 0x00, 0x64, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFE,
                             0xA5, 0x00, 0x04, 0xB6, 0x07, 0xAA, 0xBB}));
    EXPECT_EQ(*second, (Bytes{0x01, 0x01, 0x40, 0x31, 0x00, 0x65, 0x00, 0x01, 0xFF, 0xFF, 0xFF,
                              0xFE, 0xA5, 0x00, 0x03, 0x96, 0x07, 0xCC}));
    auto commands = device.commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].transactionId, -2);
    EXPECT_EQ(commands[0].printerDigit, '1');
    EXPECT_EQ(commands[0].flags, 0x50);
    EXPECT_EQ(commands[0].commandOrLu, 0x21);
    EXPECT_EQ(commands[0].data, (Bytes{0x01, 0x02, 0x03}));
    EXPECT_EQ(commands[0].packets, 2);
    EXPECT_EQ(commands[0].source.ip, "127.0.0.1");

    // Acknowledgements and anything else are recorded, not answered.
    agent.sendTo("127.0.95.1", {0x01, 0x03, 0x40, 0x31, 0x00, 0x64});
    agent.sendTo("127.0.95.1", {0xA5, 0x00});
    agent.sendTo("127.0.95.1", {0x01, 0x00, 0x40, 0x31, 0, 0, 0, 1, 0xA5, 0x00, 0x09, 0x40, 0});
    ASSERT_TRUE(device.waitUntil([&] { return device.others().size() == 2; }));
    EXPECT_EQ(device.acknowledgements().size(), 1u);
    EXPECT_FALSE(agent.receive(100));
}

}  // namespace
}  // namespace support::tipsi

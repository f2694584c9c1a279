// A TIPSI printer for tests: listens on a loopback address at port 9300, reads host commands
// with byte code of its own (so that a mistake shared with the agent's encoder cannot hide),
// records every datagram it gets, and answers each complete command through a per-test
// handler. The handler decides every byte and every timing of the answer, so tests can split,
// drop, duplicate, reorder and delay datagrams, answer from another port, with another
// transaction id or printer number, or send garbage.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace support::tipsi {

using Bytes = std::vector<std::uint8_t>;

struct Endpoint {
    std::string ip;
    std::uint16_t port = 0;
    friend bool operator==(const Endpoint&, const Endpoint&) = default;
    friend auto operator<=>(const Endpoint&, const Endpoint&) = default;
};

// One host command as the device put it together from its packets (in arrival order).
struct HostCommand {
    Endpoint source;
    std::uint8_t printerDigit = 0;  // byte 3 of the NPAP header: '1' for printer 1
    std::int32_t transactionId = 0;
    std::uint8_t flags = 0;        // flag byte of the last packet
    std::uint8_t commandOrLu = 0;  // of the last packet
    Bytes data;
    int packets = 0;
    std::vector<Bytes> datagrams;  // as they arrived
};

// One datagram the device sends.
struct Outgoing {
    Bytes bytes;
    // When to send it, counted from the arrival of the command it answers (or from the call of
    // send()). Datagrams due at the same time leave in the order given.
    std::chrono::milliseconds at{0};
    // The local port to send from; 0 is the device's own port (9300 normally).
    std::uint16_t fromPort = 0;
    // Where to send it; the command's source when absent.
    std::optional<Endpoint> to;
};

// The wire bytes of one printer-response datagram: the 12-byte NPAP header, then one TIPSI
// packet. `lengthField` overrides the packet's length field (normally data size + 2).
Bytes responseDatagram(std::int32_t transactionId, std::int16_t packetId, std::uint16_t sequence,
                       std::uint8_t flags, std::uint8_t commandOrLu,
                       std::span<const std::uint8_t> data, std::uint8_t printerDigit = '1',
                       std::optional<std::uint16_t> lengthField = {});

// A whole answer as response datagrams numbered 0, 1, 2 ...: `data` cut into pieces of `chunk`
// bytes (at least one piece), the continue bit (0x20) set on all but the last. Packet ids count
// up from `firstPacketId`.
struct Answer {
    std::uint8_t flags = 0x40;  // response flags without the continue bit
    std::uint8_t commandOrLu = 0;
    Bytes data;
    std::size_t chunk = 507;
    std::optional<std::int32_t> transactionId;  // the command's when absent
    std::uint8_t printerDigit = '1';
    std::int16_t firstPacketId = 100;
};
std::vector<Outgoing> answer(const HostCommand& command, const Answer& shape);

class TipsiDeviceSimulator {
  public:
    using Handler = std::function<std::vector<Outgoing>(const HostCommand&)>;

    // Binds ip:port (UDP) and starts listening; throws std::runtime_error when it cannot.
    explicit TipsiDeviceSimulator(std::string ip, std::uint16_t port = 9300);
    // Stops the thread and closes every socket.
    ~TipsiDeviceSimulator();
    TipsiDeviceSimulator(const TipsiDeviceSimulator&) = delete;
    TipsiDeviceSimulator& operator=(const TipsiDeviceSimulator&) = delete;

    // Answers every complete command from now on; without one the device stays silent.
    void setHandler(Handler handler);
    // Sends datagrams on the device's own initiative (`to` must be set).
    void send(std::vector<Outgoing> datagrams);

    const std::string& ip() const { return ip_; }
    std::uint16_t port() const { return port_; }

    std::vector<HostCommand> commands() const;
    // Acknowledgement datagrams as received, with the endpoint that sent them and the device
    // port they reached.
    struct Received {
        Bytes bytes;
        Endpoint source;
        std::uint16_t atPort;
    };
    std::vector<Received> acknowledgements() const;
    // Datagrams that were neither host commands nor acknowledgements.
    std::vector<Received> others() const;

    // Waits until `ready()` holds for what was recorded, or the time runs out.
    bool waitUntil(const std::function<bool()>& ready,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const;
    bool waitForCommands(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const;
    bool waitForAcknowledgements(std::size_t count, std::chrono::milliseconds timeout =
                                                        std::chrono::milliseconds(5000)) const;

  private:
    struct Scheduled {
        std::chrono::steady_clock::time_point due;
        std::uint64_t order;
        Outgoing datagram;
        Endpoint to;
    };

    void run();
    void receiveFrom(int fd, std::uint16_t atPort);
    void handleDatagram(const Bytes& bytes, const Endpoint& source, std::uint16_t atPort);
    void schedule(std::vector<Outgoing> datagrams, const std::optional<Endpoint>& replyTo);
    void sendDue();
    int socketFor(std::uint16_t port);  // caller holds mutex_
    void wake();

    std::string ip_;
    std::uint16_t port_;
    int wakeFd_ = -1;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::uint16_t, int> sockets_;  // local port -> socket; port_ is the device's own
    Handler handler_;
    std::vector<HostCommand> commands_;
    std::vector<Received> acknowledgements_;
    std::vector<Received> others_;
    std::map<std::pair<Endpoint, std::int32_t>, HostCommand> partial_;
    std::vector<Scheduled> queue_;
    std::uint64_t nextOrder_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace support::tipsi

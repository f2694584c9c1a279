// A scripted SNMPv1/v2c agent on a loopback UDP address for tests and benchmarks: it answers
// GET, GETNEXT and GETBULK from a table (no MIB work), and injects the faults real agents rarely
// show: dropping the first datagrams, answering from another port or address, answering with
// REPORTs, walks whose identifiers do not increase, silence after some answers, or any answer a
// test's handler makes. One receive thread; stopping (or destroying) it joins that thread.
//
//     TestAgent agent;
//     agent.set(OID::parse("1.3.6.1.2.1.1.5.0"), OctetString::fromString("printer"));
//     ... session.send(pdu, target(agent.address())) ...
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/snmp/PDU.h"
#include "platform/snmp/UdpAddress.h"
#include "platform/snmp/smi/OID.h"
#include "platform/snmp/smi/Variable.h"

namespace support::snmp {

class TestAgent {
  public:
    // A request as the agent received it.
    struct Request {
        int version;
        std::string community;
        platform::snmp::PDU pdu;
        platform::snmp::UdpAddress source;
    };
    // Makes the answer to a request; std::nullopt stays silent.
    using Handler =
        std::function<std::optional<platform::snmp::PDU>(const Request&, const TestAgent&)>;

    // Binds `address` (port 0: a free port). Requests with another community are ignored.
    explicit TestAgent(
        platform::snmp::UdpAddress address = platform::snmp::UdpAddress({127, 0, 0, 1}, 0),
        std::string community = "public");
    ~TestAgent();
    TestAgent(const TestAgent&) = delete;
    TestAgent& operator=(const TestAgent&) = delete;

    platform::snmp::UdpAddress address() const { return address_; }

    void set(const platform::snmp::smi::OID& oid, platform::snmp::smi::VariableRef value);
    // Only SNMPv1 requests are answered.
    void setV1Only(bool v1Only) { v1Only_ = v1Only; }
    void dropFirst(int datagrams) { dropFirst_ = datagrams; }
    void silenceAfter(int answers) { silenceAfter_ = answers; }
    // Answers leave from a second socket bound to `from` (port 0: a free port).
    platform::snmp::UdpAddress answerFrom(platform::snmp::UdpAddress from);
    // Every request is answered by this handler instead of the table.
    void setHandler(Handler handler);
    // The table's answer to a request, for handlers that alter it.
    platform::snmp::PDU answer(const Request& request) const;

    // Keep every request for requests(); benchmarks switch it off.
    void recordRequests(bool record) { record_ = record; }
    int datagramsReceived() const { return received_.load(); }
    int answersSent() const { return answered_.load(); }
    std::vector<Request> requests() const;
    void stop();

  private:
    void run();
    std::optional<std::vector<std::uint8_t>> handle(std::span<const std::uint8_t> datagram,
                                                    const platform::snmp::UdpAddress& source);

    int fd_ = -1;
    int replyFd_ = -1;
    int wakeFd_ = -1;
    platform::snmp::UdpAddress address_;
    std::string community_;
    mutable std::mutex mutex_;  // guards table_, handler_, requests_
    std::map<platform::snmp::smi::OID, platform::snmp::smi::VariableRef> table_;
    Handler handler_;
    std::vector<Request> requests_;
    std::atomic<bool> v1Only_{false};
    std::atomic<bool> record_{true};
    std::atomic<int> dropFirst_{0};
    std::atomic<int> silenceAfter_{-1};
    std::atomic<int> received_{0};
    std::atomic<int> answered_{0};
    std::thread thread_;
};

}  // namespace support::snmp

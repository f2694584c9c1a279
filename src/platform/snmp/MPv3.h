// The SNMPv3 message processing model (RFC 3412) of an engine that sends requests. It builds
// the message header and the scoped PDU, has the USM from the SecurityModels registry secure
// them, and keeps, per outstanding message ID, what the request was sent with so that only
// answers that match it are taken. Engine-ID discovery (RFC 3414 4) happens inside a request:
// a request to a peer whose engine ID is unknown first goes out as a discovery probe, and the
// REPORTs that teach the engine ID or the engine's time make the session send it again.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

#include "platform/snmp/MessageProcessingModel.h"
#include "platform/snmp/SecurityModels.h"
#include "platform/snmp/USM.h"
#include "platform/snmp/log/LogAdapter.h"
#include "platform/snmp/security/UsmUser.h"

namespace platform::snmp {

class MPv3 final : public MessageProcessingModel {
  public:
    // The msgMaxSize this engine announces: what one UDP datagram over IPv4 carries.
    static constexpr std::int32_t MAX_MESSAGE_SIZE = 65507;

    explicit MPv3(SecurityModels& securityModels = SecurityModels::getInstance());

    int getID() const noexcept override { return MP_V3; }
    bool isProtocolVersionSupported(int snmpVersion) const noexcept override {
        return snmpVersion == MP_V3;
    }

    // Throws lang::IllegalArgumentException for a target that is not a USM target at level 1
    // to 3, a PDU SNMPv3 cannot carry, and a level the USM cannot serve for that user (see
    // USM::resolveUser); lang::IOException when no USM is registered.
    OutgoingMessage prepareOutgoingMessage(const Target& target, const PDU& pdu) override;
    // Nothing for a message that answers no outstanding request, fails the USM's checks or
    // does not match the request it answers.
    std::optional<IncomingMessage> prepareDataElements(std::span<const std::uint8_t> message,
                                                       const UdpAddress& source) override;
    // True for an unknownEngineIDs REPORT that taught the engine ID of a target without one,
    // and for a notInTimeWindows REPORT (the USM has taken the engine's time from it).
    bool resendAfterReport(const PDU& report, const Target& target, int resends) override;
    void releaseStateReference(std::int32_t matchKey) override;

    // The engine ID discovery found for the peer at `address`.
    std::optional<smi::OctetString> getEngineID(const UdpAddress& address) const;
    void removeEngineID(const UdpAddress& address);

    // A local engine ID of the RFC 3411 form: an enterprise number with its top bit set, the
    // format octet 5 (octets), the host's IPv4 address (the first of a non-loopback interface,
    // else 127.0.0.1) and four random octets.
    static smi::OctetString createLocalEngineID();
    static smi::OctetString createLocalEngineID(const std::array<std::uint8_t, 4>& hostAddress);

  private:
    // What an outstanding message was sent with (RFC 3412 stateReference).
    struct Sent {
        UdpAddress address;
        smi::OctetString securityEngineID;
        smi::OctetString securityName;
        int securityLevel;
        std::shared_ptr<const security::UsmUser> user;
        bool discovery;
    };

    std::shared_ptr<USM> usm() const;
    std::int32_t nextMessageID() noexcept;
    void drop(const UdpAddress& source, const std::string& why) const;

    // Outstanding messages by message ID, sharded so that many requesting threads and the
    // receive thread seldom meet on one lock.
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::int32_t, std::shared_ptr<const Sent>> sent;
    };
    Shard& shardOf(std::int32_t messageID) noexcept {
        return shards_[static_cast<std::uint32_t>(messageID) % shards_.size()];
    }

    SecurityModels& securityModels_;
    std::atomic<std::uint32_t> messageID_;
    std::array<Shard, 16> shards_;
    // Each lock is taken alone, for map look-ups and updates only.
    mutable std::shared_mutex engineIDsMutex_;
    std::unordered_map<UdpAddress, smi::OctetString> engineIDs_;
    std::shared_ptr<log::LogAdapter> logger_;
};

}  // namespace platform::snmp

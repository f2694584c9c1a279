// One message processing model (RFC 3411): how messages of one SNMP version are built for a
// target and taken apart when they arrive. The dispatcher picks the model by the version field
// of every message; models of later versions plug in beside the community ones.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/snmp/PDU.h"
#include "platform/snmp/Target.h"
#include "platform/snmp/UdpAddress.h"
#include "platform/snmp/smi/OctetString.h"

namespace platform::snmp {

struct OutgoingMessage {
    std::vector<std::uint8_t> bytes;
    // The key the answer will carry back (see IncomingMessage::matchKey).
    std::int32_t matchKey = 0;
};

struct IncomingMessage {
    std::shared_ptr<const PDU> pdu;
    int securityModel = 0;
    smi::OctetString securityName;
    int securityLevel = 0;
    // Pairs an answer with its request: the request id for the community models, the message
    // id where the message header has one.
    std::int32_t matchKey = 0;
};

class MessageProcessingModel {
  public:
    static constexpr int MP_V1 = 0;
    static constexpr int MP_V2C = 1;
    static constexpr int MP_V3 = 3;

    virtual ~MessageProcessingModel() = default;

    // The model number, equal to the version number its messages carry.
    virtual int getID() const noexcept = 0;
    virtual bool isProtocolVersionSupported(int snmpVersion) const noexcept = 0;

    // The whole message carrying `pdu` (its request id already set) to `target`. Throws
    // lang::IllegalArgumentException for a PDU the version cannot carry and lang::IOException
    // when the message cannot be built.
    virtual OutgoingMessage prepareOutgoingMessage(const Target& target, const PDU& pdu) = 0;

    // Takes apart a whole message of this model's version. Throws lang::IOException for a
    // malformed one; returns nothing for a well-formed message the engine drops unseen.
    virtual std::optional<IncomingMessage> prepareDataElements(
        std::span<const std::uint8_t> message, const UdpAddress& source) = 0;

    // A REPORT has answered a request to `target` that was sent `resends` times after earlier
    // REPORTs. True when the model has settled the REPORT itself (it learned what it lacked)
    // and the request is to be prepared and sent again instead of ending with the REPORT.
    virtual bool resendAfterReport(const PDU& /*report*/, const Target& /*target*/,
                                   int /*resends*/) {
        return false;
    }

    // The request whose message carried `matchKey` has ended (answered, timed out or sent
    // again under a new key); a model that keeps state per message drops it here.
    virtual void releaseStateReference(std::int32_t /*matchKey*/) {}
};

}  // namespace platform::snmp

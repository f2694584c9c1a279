#include "platform/snmp/CommunityMessageProcessingModel.h"

#include <string>

#include "platform/lang/Exceptions.h"
#include "platform/snmp/CommunityTarget.h"
#include "platform/snmp/SecurityModel.h"
#include "platform/snmp/log/LogFactory.h"
#include "platform/snmp/smi/BerReader.h"
#include "platform/snmp/smi/BerTags.h"
#include "platform/snmp/smi/BerWriter.h"

namespace platform::snmp {

CommunityMessageProcessingModel::CommunityMessageProcessingModel(int version, int securityModel,
                                                                 const char* loggerName)
    : version_(version),
      securityModel_(securityModel),
      logger_(log::LogFactory::getLogger(loggerName)) {}

OutgoingMessage CommunityMessageProcessingModel::prepareOutgoingMessage(const Target& target,
                                                                        const PDU& pdu) {
    if (!carries(pdu.getType())) {
        throw lang::IllegalArgumentException(std::string(PDU::typeName(pdu.getType())) +
                                             " PDU cannot be sent with SNMP version " +
                                             std::to_string(version_));
    }
    // The community of a community target; any other target's security name serves as one.
    const smi::OctetString& community = target.getSecurityName();
    smi::BerWriter out(64 + community.size() + pdu.size() * 32);
    const std::size_t mark = out.begin(smi::ber::SEQUENCE);
    out.writeSigned(smi::ber::INTEGER, version_);
    community.encodeBER(out);
    pdu.encodeBER(out);
    out.end(mark);
    return OutgoingMessage{out.take(), pdu.getRequestID()};
}

std::optional<IncomingMessage> CommunityMessageProcessingModel::prepareDataElements(
    std::span<const std::uint8_t> message, const UdpAddress& source) {
    smi::BerReader in(message);
    smi::BerReader seq = in.readConstructed(smi::ber::SEQUENCE);
    if (!in.atEnd()) throw lang::IOException("Trailing bytes after the SNMP message");
    if (seq.readInt32(smi::ber::INTEGER) != version_) {
        throw lang::IOException("SNMP version mismatch");
    }
    smi::OctetString community(seq.readPrimitive(smi::ber::OCTET_STRING));
    const std::uint8_t type = seq.peekTag();
    if (!carries(type)) {
        if (logger_->isDebugEnabled()) {
            logger_->debug("Dropped a " + std::string(PDU::typeName(type)) + " PDU from " +
                           source.toString());
        }
        return std::nullopt;
    }
    std::shared_ptr<const PDU> pdu = PDU::decodeBER(seq);
    if (!seq.atEnd()) throw lang::IOException("Trailing bytes after the PDU");
    IncomingMessage incoming;
    incoming.matchKey = pdu->getRequestID();
    incoming.pdu = std::move(pdu);
    incoming.securityModel = securityModel_;
    incoming.securityName = std::move(community);
    incoming.securityLevel = SecurityLevel::NOAUTH_NOPRIV;
    return incoming;
}

}  // namespace platform::snmp

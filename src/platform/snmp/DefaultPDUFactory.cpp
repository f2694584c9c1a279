#include "platform/snmp/DefaultPDUFactory.h"

#include "platform/snmp/ScopedPDU.h"
#include "platform/snmp/SnmpConstants.h"

namespace platform::snmp {

DefaultPDUFactory::DefaultPDUFactory(int pduType, smi::OctetString contextEngineID,
                                     smi::OctetString contextName)
    : pduType_(pduType),
      contextEngineID_(std::move(contextEngineID)),
      contextName_(std::move(contextName)) {}

std::unique_ptr<PDU> DefaultPDUFactory::createPDU(const Target& target) {
    if (target.getVersion() == SnmpConstants::VERSION_3) {
        auto pdu = std::make_unique<ScopedPDU>(pduType_);
        pdu->setContextEngineID(contextEngineID_);
        pdu->setContextName(contextName_);
        return pdu;
    }
    return std::make_unique<PDU>(pduType_);
}

}  // namespace platform::snmp

// A PDU factory for a fixed PDU type: a ScopedPDU with the given context for SNMPv3 targets,
// a plain PDU otherwise.
#pragma once

#include "platform/snmp/PDUFactory.h"
#include "platform/snmp/smi/OctetString.h"

namespace platform::snmp {

class DefaultPDUFactory final : public PDUFactory {
  public:
    explicit DefaultPDUFactory(int pduType = PDU::GET, smi::OctetString contextEngineID = {},
                               smi::OctetString contextName = {});
    std::unique_ptr<PDU> createPDU(const Target& target) override;

  private:
    int pduType_;
    smi::OctetString contextEngineID_;
    smi::OctetString contextName_;
};

}  // namespace platform::snmp

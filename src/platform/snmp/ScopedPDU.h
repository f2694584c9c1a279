// The SNMPv3 PDU: a PDU with the context engine ID and context name it applies to.
#pragma once

#include <memory>
#include <string>

#include "platform/snmp/PDU.h"
#include "platform/snmp/smi/OctetString.h"

namespace platform::snmp {

class ScopedPDU final : public PDU {
  public:
    ScopedPDU() = default;
    explicit ScopedPDU(int type) : PDU(type) {}

    const smi::OctetString& getContextEngineID() const noexcept { return contextEngineID_; }
    void setContextEngineID(smi::OctetString id) { contextEngineID_ = std::move(id); }
    const smi::OctetString& getContextName() const noexcept { return contextName_; }
    void setContextName(smi::OctetString name) { contextName_ = std::move(name); }

    std::unique_ptr<PDU> clone() const override { return std::make_unique<ScopedPDU>(*this); }
    std::string toString() const override;

    // ScopedPDU ::= SEQUENCE { contextEngineID, contextName, PDU }.
    void encodeBER(smi::BerWriter& out) const override;
    static std::unique_ptr<ScopedPDU> decodeScoped(smi::BerReader& in);

  private:
    smi::OctetString contextEngineID_;
    smi::OctetString contextName_;
};

}  // namespace platform::snmp

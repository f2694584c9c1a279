#include "platform/snmp/ScopedPDU.h"

#include "platform/lang/Exceptions.h"
#include "platform/snmp/smi/BerReader.h"
#include "platform/snmp/smi/BerTags.h"
#include "platform/snmp/smi/BerWriter.h"

namespace platform::snmp {

std::string ScopedPDU::toString() const {
    return PDU::toString() + "[contextEngineID=" + contextEngineID_.toHexString() +
           ", contextName=" + contextName_.toString() + "]";
}

void ScopedPDU::encodeBER(smi::BerWriter& out) const {
    const std::size_t mark = out.begin(smi::ber::SEQUENCE);
    contextEngineID_.encodeBER(out);
    contextName_.encodeBER(out);
    PDU::encodeBER(out);
    out.end(mark);
}

std::unique_ptr<ScopedPDU> ScopedPDU::decodeScoped(smi::BerReader& in) {
    smi::BerReader seq = in.readConstructed(smi::ber::SEQUENCE);
    auto pdu = std::make_unique<ScopedPDU>();
    pdu->contextEngineID_ = smi::OctetString(seq.readPrimitive(smi::ber::OCTET_STRING));
    pdu->contextName_ = smi::OctetString(seq.readPrimitive(smi::ber::OCTET_STRING));
    pdu->decodeBody(seq);
    if (!seq.atEnd()) throw lang::IOException("Trailing bytes in scoped PDU");
    return pdu;
}

}  // namespace platform::snmp

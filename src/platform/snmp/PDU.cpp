#include "platform/snmp/PDU.h"

#include "platform/lang/Exceptions.h"
#include "platform/snmp/smi/BerReader.h"
#include "platform/snmp/smi/BerTags.h"
#include "platform/snmp/smi/BerWriter.h"

namespace platform::snmp {

std::string_view PDU::typeName(int type) noexcept {
    switch (type) {
        case GET:
            return "GET";
        case GETNEXT:
            return "GETNEXT";
        case RESPONSE:
            return "RESPONSE";
        case SET:
            return "SET";
        case V1TRAP:
            return "V1TRAP";
        case GETBULK:
            return "GETBULK";
        case INFORM:
            return "INFORM";
        case TRAP:
            return "TRAP";
        case REPORT:
            return "REPORT";
        default:
            return "UNKNOWN";
    }
}

std::string PDU::toString() const {
    std::string out(typeName(type_));
    out += "[requestID=" + std::to_string(requestID_) +
           ", errorStatus=" + std::to_string(errorStatus_) +
           ", errorIndex=" + std::to_string(errorIndex_) + ", VBS[";
    for (std::size_t i = 0; i < vbs_.size(); ++i) {
        if (i) out += "; ";
        out += vbs_[i].toString();
    }
    return out + "]]";
}

void PDU::encodeBER(smi::BerWriter& out) const {
    const std::size_t mark = out.begin(static_cast<std::uint8_t>(type_));
    out.writeSigned(smi::ber::INTEGER, requestID_);
    out.writeSigned(smi::ber::INTEGER, errorStatus_);
    out.writeSigned(smi::ber::INTEGER, errorIndex_);
    const std::size_t list = out.begin(smi::ber::SEQUENCE);
    for (const auto& vb : vbs_) vb.encodeBER(out);
    out.end(list);
    out.end(mark);
}

void PDU::decodeBody(smi::BerReader& in) {
    const smi::BerReader::Header header = in.readHeader();
    switch (header.tag) {
        case GET:
        case GETNEXT:
        case RESPONSE:
        case SET:
        case GETBULK:
        case INFORM:
        case TRAP:
        case REPORT:
            break;
        default:
            throw lang::IOException("Unsupported PDU type: " + std::to_string(header.tag));
    }
    smi::BerReader body(in.readBytes(header.length));
    type_ = header.tag;
    requestID_ = body.readInt32(smi::ber::INTEGER);
    errorStatus_ = body.readInt32(smi::ber::INTEGER);
    errorIndex_ = body.readInt32(smi::ber::INTEGER);
    smi::BerReader list = body.readConstructed(smi::ber::SEQUENCE);
    vbs_.clear();
    while (!list.atEnd()) vbs_.push_back(smi::VariableBinding::decodeBER(list));
    if (!body.atEnd()) throw lang::IOException("Trailing bytes in PDU");
}

std::unique_ptr<PDU> PDU::decodeBER(smi::BerReader& in) {
    auto pdu = std::make_unique<PDU>();
    pdu->decodeBody(in);
    return pdu;
}

}  // namespace platform::snmp

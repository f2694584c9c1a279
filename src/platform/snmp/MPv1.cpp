#include "platform/snmp/MPv1.h"

#include "platform/snmp/SecurityModel.h"

namespace platform::snmp {

MPv1::MPv1()
    : CommunityMessageProcessingModel(MessageProcessingModel::MP_V1,
                                      SecurityModel::SECURITY_MODEL_SNMPv1, "platform.snmp.MPv1") {}

bool MPv1::carries(int pduType) const noexcept {
    return pduType == PDU::GET || pduType == PDU::GETNEXT || pduType == PDU::SET ||
           pduType == PDU::RESPONSE;
}

}  // namespace platform::snmp

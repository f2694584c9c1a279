#include "platform/snmp/MPv2c.h"

#include "platform/snmp/SecurityModel.h"

namespace platform::snmp {

MPv2c::MPv2c()
    : CommunityMessageProcessingModel(MessageProcessingModel::MP_V2C,
                                      SecurityModel::SECURITY_MODEL_SNMPv2c,
                                      "platform.snmp.MPv2c") {}

bool MPv2c::carries(int pduType) const noexcept {
    return pduType >= PDU::GET && pduType <= PDU::REPORT && pduType != PDU::V1TRAP;
}

}  // namespace platform::snmp

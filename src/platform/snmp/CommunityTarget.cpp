#include "platform/snmp/CommunityTarget.h"

namespace platform::snmp {

CommunityTarget::CommunityTarget() {
    setSecurityModel(SecurityModel::SECURITY_MODEL_SNMPv1);
    setSecurityLevel(SecurityLevel::NOAUTH_NOPRIV);
    setCommunity(smi::OctetString(std::vector<std::uint8_t>{'p', 'u', 'b', 'l', 'i', 'c'}));
}

CommunityTarget::CommunityTarget(UdpAddress address, smi::OctetString community)
    : CommunityTarget() {
    setAddress(address);
    setCommunity(std::move(community));
}

}  // namespace platform::snmp

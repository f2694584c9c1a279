#include "platform/snmp/UserTarget.h"

#include "platform/snmp/SnmpConstants.h"

namespace platform::snmp {

UserTarget::UserTarget() {
    setVersion(SnmpConstants::VERSION_3);
    setSecurityModel(SecurityModel::SECURITY_MODEL_USM);
    setSecurityLevel(SecurityLevel::NOAUTH_NOPRIV);
}

UserTarget::UserTarget(UdpAddress address, smi::OctetString securityName, int securityLevel,
                       smi::OctetString authoritativeEngineID)
    : UserTarget() {
    setAddress(address);
    setSecurityName(std::move(securityName));
    setSecurityLevel(securityLevel);
    engineID_ = std::move(authoritativeEngineID);
}

std::string UserTarget::toString() const {
    // The user's pass phrases never show; its name is the security name already.
    return "UserTarget[" + Target::toString() + ", securityName=" + getSecurityName().toString() +
           ", authoritativeEngineID=" + engineID_.toHexString() + "]";
}

}  // namespace platform::snmp

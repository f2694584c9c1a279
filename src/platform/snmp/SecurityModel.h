// A security model (RFC 3411): the community models of SNMPv1 and SNMPv2c, and the models the
// SNMPv3 message processing finds in the SecurityModels registry.
#pragma once

namespace platform::snmp {

class SecurityModel {
  public:
    static constexpr int SECURITY_MODEL_ANY = 0;
    static constexpr int SECURITY_MODEL_SNMPv1 = 1;
    static constexpr int SECURITY_MODEL_SNMPv2c = 2;
    static constexpr int SECURITY_MODEL_USM = 3;
    static constexpr int SECURITY_MODEL_TSM = 4;

    virtual ~SecurityModel() = default;
    virtual int getID() const noexcept = 0;
};

}  // namespace platform::snmp

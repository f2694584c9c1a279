// A target of the user-based security model (SNMPv3): the security name and level, the
// authoritative engine's ID (empty: the engine discovers it) and, optionally, the user's
// credentials. A target that brings its credentials is secured with exactly those, whatever the
// USM's template of that name says by the time the request goes out.
#pragma once

#include <memory>

#include "platform/snmp/SecurityModel.h"
#include "platform/snmp/Target.h"
#include "platform/snmp/security/UsmUser.h"

namespace platform::snmp {

class UserTarget final : public Target {
  public:
    // SNMPv3, USM, noAuthNoPriv, empty security name, empty authoritative engine ID.
    UserTarget();
    UserTarget(UdpAddress address, smi::OctetString securityName, int securityLevel,
               smi::OctetString authoritativeEngineID = {});

    const smi::OctetString& getAuthoritativeEngineID() const noexcept { return engineID_; }
    void setAuthoritativeEngineID(smi::OctetString id) { engineID_ = std::move(id); }
    // nullptr: the USM's template of the security name serves.
    const std::shared_ptr<const security::UsmUser>& getUser() const noexcept { return user_; }
    void setUser(std::shared_ptr<const security::UsmUser> user) { user_ = std::move(user); }

    std::unique_ptr<Target> clone() const override { return std::make_unique<UserTarget>(*this); }
    std::string toString() const override;

  private:
    smi::OctetString engineID_;
    std::shared_ptr<const security::UsmUser> user_;
};

}  // namespace platform::snmp

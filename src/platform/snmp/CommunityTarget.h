// A target of the community-based models (SNMPv1, SNMPv2c): the community travels in clear.
#pragma once

#include <memory>

#include "platform/snmp/SecurityModel.h"
#include "platform/snmp/Target.h"

namespace platform::snmp {

class CommunityTarget final : public Target {
  public:
    // SNMPv1 community security model at noAuthNoPriv, community "public".
    CommunityTarget();
    CommunityTarget(UdpAddress address, smi::OctetString community);

    // The community; the same bytes serve as the security name.
    const smi::OctetString& getCommunity() const noexcept { return getSecurityName(); }
    void setCommunity(smi::OctetString community) { setSecurityName(std::move(community)); }

    std::unique_ptr<Target> clone() const override {
        return std::make_unique<CommunityTarget>(*this);
    }
};

}  // namespace platform::snmp

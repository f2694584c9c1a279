// SNMPv2c messages (RFC 1901): the SNMPv2 PDUs under a community.
#pragma once

#include "platform/snmp/CommunityMessageProcessingModel.h"

namespace platform::snmp {

class MPv2c final : public CommunityMessageProcessingModel {
  public:
    MPv2c();

  protected:
    bool carries(int pduType) const noexcept override;
};

}  // namespace platform::snmp

// SNMPv1 messages (RFC 1157): GET, GETNEXT, SET and RESPONSE; v1 traps are dropped unread.
#pragma once

#include "platform/snmp/CommunityMessageProcessingModel.h"

namespace platform::snmp {

class MPv1 final : public CommunityMessageProcessingModel {
  public:
    MPv1();

  protected:
    bool carries(int pduType) const noexcept override;
};

}  // namespace platform::snmp

// Makes the empty request PDU for a target: a plain PDU for the community versions, a scoped
// PDU with its context for SNMPv3.
#pragma once

#include <memory>

#include "platform/snmp/PDU.h"
#include "platform/snmp/Target.h"

namespace platform::snmp {

class PDUFactory {
  public:
    virtual ~PDUFactory() = default;
    virtual std::unique_ptr<PDU> createPDU(const Target& target) = 0;
};

}  // namespace platform::snmp

// A listening session on its own UDP transport, and community targets for tests.
#pragma once

#include <memory>

#include "platform/snmp/CommunityTarget.h"
#include "platform/snmp/Snmp.h"
#include "platform/snmp/SnmpConstants.h"
#include "platform/snmp/UdpTransportMappingImpl.h"

namespace platform::snmp {

struct Engine {
    std::shared_ptr<UdpTransportMappingImpl> transport =
        std::make_shared<UdpTransportMappingImpl>();
    Snmp snmp{transport};
    Engine() { snmp.listen(); }
    ~Engine() { snmp.close(); }
};

inline CommunityTarget communityTarget(UdpAddress address, int version = SnmpConstants::VERSION_2C,
                                       std::int64_t timeoutMillis = 1000, int retries = 0,
                                       const char* community = "public") {
    CommunityTarget target(address, *smi::OctetString::fromString(community));
    target.setVersion(version);
    target.setTimeout(timeoutMillis);
    target.setRetries(retries);
    return target;
}

inline PDU getPdu(std::initializer_list<const char*> oids, int type = PDU::GET) {
    PDU pdu(type);
    for (const char* oid : oids) pdu.addOID(smi::OID::parse(oid));
    return pdu;
}

}  // namespace platform::snmp

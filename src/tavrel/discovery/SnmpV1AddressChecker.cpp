#include "tavrel/discovery/SnmpV1AddressChecker.h"

#include "platform/logging/Logger.h"
#include "platform/snmp/PDU.h"
#include "tavrel/api/common/SnmpVersion.h"
#include "tavrel/discovery/SnmpProbe.h"

namespace tavrel::discovery {

bool SnmpV1AddressChecker::check(const platform::selector::IpAddress& address, std::int64_t timeout,
                                 const api::common::Param::Ptr& queryParam,
                                 const platform::lang::Map& config) const {
    static const platform::logging::Logger& logger =
        platform::logging::Logger::getLogger(LOGGER_NAME);
    platform::snmp::PDU pdu(platform::snmp::PDU::GET);
    return SnmpProbe::check(snmpProvider_, address, api::common::SnmpVersion::SNMP_V1(), timeout,
                            pdu, queryParam, config, logger);
}

}  // namespace tavrel::discovery

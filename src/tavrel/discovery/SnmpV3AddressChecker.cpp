#include "tavrel/discovery/SnmpV3AddressChecker.h"

#include "platform/lang/Boxed.h"
#include "platform/logging/Logger.h"
#include "platform/snmp/smi/OctetString.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/SnmpVersion.h"
#include "tavrel/discovery/SnmpProbe.h"

namespace tavrel::discovery {

using api::common::ConfigParam;

platform::snmp::ScopedPDU SnmpV3AddressChecker::initializePDU(const platform::lang::Map& config) {
    platform::snmp::ScopedPDU pdu(platform::snmp::PDU::GET);
    if (auto context =
            ConfigParam::SNMP_CONTEXT()->get(config)->getValueAs<platform::lang::String>())
        pdu.setContextName(*platform::snmp::smi::OctetString::fromString(context->value()));
    if (auto engineID = ConfigParam::SNMP_CONTEXT_ENGINE_ID()
                            ->get(config)
                            ->getValueAs<platform::lang::String>())
        pdu.setContextEngineID(*platform::snmp::smi::OctetString::fromString(engineID->value()));
    return pdu;
}

bool SnmpV3AddressChecker::check(const platform::selector::IpAddress& address, std::int64_t timeout,
                                 const api::common::Param::Ptr& queryParam,
                                 const platform::lang::Map& config) const {
    static const platform::logging::Logger& logger =
        platform::logging::Logger::getLogger(LOGGER_NAME);
    platform::snmp::ScopedPDU pdu = initializePDU(config);
    return SnmpProbe::check(snmpProvider_, address, api::common::SnmpVersion::SNMP_V3(), timeout,
                            pdu, queryParam, config, logger);
}

}  // namespace tavrel::discovery

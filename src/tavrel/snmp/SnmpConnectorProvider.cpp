#include "tavrel/snmp/SnmpConnectorProvider.h"

#include "platform/snmp/SnmpSettings.h"
#include "tavrel/snmp/SnmpGetConnector.h"
#include "tavrel/snmp/SnmpWalkConnector.h"

namespace tavrel::snmp {

std::vector<std::shared_ptr<api::client::Connector>> SnmpConnectorProvider::getConnectors() {
    platform::snmp::SnmpSettings::setReportSecurityLevelStrategy(
        platform::snmp::ReportSecurityLevelStrategy::NO_AUTH_NO_PRIV_IF_NEEDED);
    return {std::make_shared<SnmpGetConnector>(), std::make_shared<SnmpWalkConnector>()};
}

}  // namespace tavrel::snmp

#include "tavrel/snmp/connector/SnmpConnectorProvider.h"

#include "platform/snmp/SnmpSettings.h"
#include "tavrel/snmp/connector/SnmpGetConnector.h"
#include "tavrel/snmp/connector/SnmpWalkConnector.h"

namespace tavrel::snmp::connector {

std::vector<std::shared_ptr<api::client::Connector>> SnmpConnectorProvider::getConnectors() {
    platform::snmp::SnmpSettings::setReportSecurityLevelStrategy(
        platform::snmp::ReportSecurityLevelStrategy::NO_AUTH_NO_PRIV_IF_NEEDED);
    return {std::make_shared<SnmpGetConnector>(), std::make_shared<SnmpWalkConnector>()};
}

}  // namespace tavrel::snmp::connector

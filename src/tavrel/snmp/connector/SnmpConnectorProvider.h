// Makes the two SNMP connectors for the device-access facade.
#pragma once

#include <memory>
#include <vector>

#include "tavrel/api/client/ConnectorProvider.h"

namespace tavrel::snmp::connector {

class SnmpConnectorProvider final : public api::client::ConnectorProvider {
  public:
    // A new SnmpGetConnector, then a new SnmpWalkConnector, both over the process's session
    // provider. Each call first lets REPORTs travel at noAuthNoPriv where a request's own
    // security level cannot serve them (an unknown user, a wrong digest), so that the
    // connectors see why SNMPv3 credentials were refused.
    std::vector<std::shared_ptr<api::client::Connector>> getConnectors() override;
};

}  // namespace tavrel::snmp::connector

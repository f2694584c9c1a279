#include "connector/client/logging/snmpengine/SnmpEngineLogging.h"

#include <memory>

#include "connector/client/logging/snmpengine/AgentLogFactory.h"

namespace connector::client::logging::snmpengine {

void SnmpEngineLogging::configure() {
    platform::snmp::log::LogFactory::setLogFactory(std::make_shared<AgentLogFactory>());
}

}  // namespace connector::client::logging::snmpengine

// The SNMP connectors of the device-access facade, GET and WALK, as one family.
#pragma once

#include "tavrel/api/client/Connector.h"

namespace tavrel::snmp::connector {

class SnmpConnector : public api::client::Connector {
  protected:
    SnmpConnector() = default;
};

}  // namespace tavrel::snmp::connector

// The SNMP WALK connector: reads SnmpWalkParam parameters, one subtree walk each (GETNEXT for
// SNMPv1, GETBULK with max-repetitions 10 otherwise). A walk that ends in anything but the end
// of its subtree or a v1 noSuchName, or that an answer from another address joins, makes the
// whole call return no values.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/snmp/PDUFactory.h"
#include "platform/snmp/TreeEvent.h"
#include "platform/snmp/UdpAddress.h"
#include "tavrel/snmp/connector/AbstractSnmpConnector.h"

namespace tavrel::snmp::connector {

class SnmpWalkConnector final : public AbstractSnmpConnector {
  public:
    static constexpr int MAX_REPETITIONS = 10;

    // Over the process's session provider.
    SnmpWalkConnector();
    explicit SnmpWalkConnector(provider::SnmpProvider& snmpProvider);

  protected:
    std::shared_ptr<const platform::lang::Map> retrieveParams(
        const std::vector<api::common::Param::Ptr>& params, const platform::lang::Map& config,
        platform::snmp::Snmp& snmp, const platform::snmp::Target& target,
        bool ignoreNonresponding) override;

  private:
    static std::shared_ptr<platform::snmp::PDUFactory> getPDUFactory(
        const platform::lang::Map& config);
    // OID to variable of one walk; nothing when the walk failed or another peer answered.
    static std::optional<std::shared_ptr<const platform::lang::Map>> getOidVariableMap(
        const platform::snmp::Target& target, const std::vector<platform::snmp::TreeEvent>& l,
        bool ignoreNonresponding);
};

}  // namespace tavrel::snmp::connector

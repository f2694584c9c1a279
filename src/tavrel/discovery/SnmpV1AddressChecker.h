// The SNMPv1 probe: a community GET (the configured community, "public" without one) of the
// probe OID, whatever version the configuration names; SNMPv2c devices answer it as well.
#pragma once

#include <string_view>

#include "tavrel/discovery/AddressChecker.h"
#include "tavrel/snmp/provider/SnmpProvider.h"

namespace tavrel::discovery {

class SnmpV1AddressChecker final : public AddressChecker {
  public:
    static constexpr std::string_view LOGGER_NAME =
        "com.corvanta.tavrel.discovery.SnmpV1AddressChecker";

    // `snmpProvider` outlives the checker (the process's provider never goes).
    explicit SnmpV1AddressChecker(snmp::provider::SnmpProvider& snmpProvider)
        : snmpProvider_(snmpProvider) {}

    bool check(const platform::selector::IpAddress& address, std::int64_t timeout,
               const api::common::Param::Ptr& queryParam,
               const platform::lang::Map& config) const override;

  private:
    snmp::provider::SnmpProvider& snmpProvider_;
};

}  // namespace tavrel::discovery

// The SNMPv3 probe: a scoped GET of the probe OID to a USM user target without engine ID,
// which the engine discovers within the same request. A REPORT from the probed address (an
// unknown user, a wrong digest) is the answer, so a device that refuses the configured user
// still counts as found.
#pragma once

#include <memory>
#include <string_view>

#include "platform/snmp/ScopedPDU.h"
#include "tavrel/discovery/AddressChecker.h"
#include "tavrel/snmp/provider/SnmpProvider.h"

namespace tavrel::discovery {

class SnmpV3AddressChecker final : public AddressChecker {
  public:
    static constexpr std::string_view LOGGER_NAME =
        "com.corvanta.tavrel.discovery.SnmpV3AddressChecker";

    // `snmpProvider` outlives the checker (the process's provider never goes).
    explicit SnmpV3AddressChecker(snmp::provider::SnmpProvider& snmpProvider)
        : snmpProvider_(snmpProvider) {}

    bool check(const platform::selector::IpAddress& address, std::int64_t timeout,
               const api::common::Param::Ptr& queryParam,
               const platform::lang::Map& config) const override;

    // A scoped GET without bindings: the context name from SNMP_CONTEXT and the context
    // engine ID from SNMP_CONTEXT_ENGINE_ID, each the bytes of its text (not hexadecimal),
    // empty when not set. A setting that is no text throws ClassCastException.
    static platform::snmp::ScopedPDU initializePDU(const platform::lang::Map& config);

  private:
    snmp::provider::SnmpProvider& snmpProvider_;
};

}  // namespace tavrel::discovery

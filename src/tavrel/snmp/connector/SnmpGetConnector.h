// The SNMP GET connector: reads SnmpGetParam parameters, one request per OID, one after the
// other. Answers from any other address than the device's port 161 are ignored, and so are the
// exception values noSuchObject, noSuchInstance and endOfMibView.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/snmp/PDU.h"
#include "tavrel/snmp/connector/AbstractSnmpConnector.h"

namespace tavrel::snmp::connector {

class SnmpGetConnector final : public AbstractSnmpConnector {
  public:
    // Over the process's session provider.
    SnmpGetConnector();
    explicit SnmpGetConnector(provider::SnmpProvider& snmpProvider);

  protected:
    // Raises NoResponseException at the first request that got no answer when
    // `ignoreNonresponding` is set; the rest are not sent.
    std::shared_ptr<const platform::lang::Map> retrieveParams(
        const std::vector<api::common::Param::Ptr>& params, const platform::lang::Map& config,
        platform::snmp::Snmp& snmp, const platform::snmp::Target& target,
        bool ignoreNonresponding) override;

  private:
    static std::vector<std::unique_ptr<platform::snmp::PDU>> getPdus(
        const std::vector<api::common::Param::Ptr>& params, int snmpVersion,
        const platform::lang::Map& config);
    static std::unique_ptr<platform::snmp::PDU> getBasePDU(
        int snmpVersion, const std::optional<std::string>& context,
        const std::optional<std::string>& contextEngineID);
    static std::vector<std::unique_ptr<platform::snmp::PDU>> getSinglePdus(
        const std::vector<api::common::Param::Ptr>& params, const platform::snmp::PDU& basePDU);
    // SnmpGetParam of each answered OID to its value.
    static std::shared_ptr<const platform::lang::Map> getResult(
        const platform::snmp::PDU& response);
};

}  // namespace tavrel::snmp::connector

// What the SNMP GET and WALK connectors share: the parameters a connector claims, the SNMP
// version fallback (the configured version, else v2c, v2c again and v1), the defaults of
// time-out and retries, the REPORTs a device sends during one attempt, and the result with its
// configuration. Every request goes through the one session of the session provider; the
// connectors keep no state of their own, so any number of threads may call them at once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lang/Collections.h"
#include "platform/snmp/Snmp.h"
#include "platform/snmp/Target.h"
#include "platform/snmp/smi/VariableBinding.h"
#include "tavrel/api/client/ConnectorResult.h"
#include "tavrel/api/common/Param.h"
#include "tavrel/api/common/SnmpVersion.h"
#include "tavrel/snmp/connector/SnmpConnector.h"
#include "tavrel/snmp/provider/SnmpProvider.h"

namespace tavrel::snmp::connector {

class AbstractSnmpConnector : public SnmpConnector {
  public:
    static constexpr std::string_view LOGGER_NAME =
        "com.corvanta.tavrel.snmp.connector.AbstractSnmpConnector";
    // The most distinct REPORT bindings one attempt keeps: a device that answers with a flood of
    // REPORTs cannot grow an attempt's memory without bound.
    static constexpr std::size_t MAX_REPORT_BINDINGS = 1024;

    // Whether a parameter is of the kind a connector claims.
    using KindCheck = bool (*)(const api::common::Param&);

    // The parameters of the connector's kind among those offered, each once, in their order;
    // the argument is left unchanged.
    std::vector<api::common::Param::Ptr> getSupported(
        const std::vector<api::common::Param::Ptr>& params) override;
    // Tries each SNMP version in turn and returns the first attempt that read something, else
    // a result with empty maps; never nothing. Throws NoResponseException when the last attempt
    // got no answer and IGNORE_NONRESPONDING is set, SnmpException (cause: the failure) when
    // the address does not resolve or the engine fails with an input/output error, and
    // ClassCastException for a setting of the wrong type.
    std::optional<api::client::ConnectorResult> retrieveParameters(
        const std::vector<api::common::Param::Ptr>& params,
        const std::shared_ptr<const platform::lang::Map>& configParams) override;
    // Closes the shared SNMP transport.
    void shutdown() override;

    // The device's IPv4 address: the first one the name resolves to; no address or an empty one
    // is 127.0.0.1. Throws lang::IOException (UnknownHostException) when it does not resolve
    // or resolves to an IPv6 address only.
    static provider::SnmpProvider::InetAddress resolveAddress(
        const std::optional<std::string>& address);

  protected:
    AbstractSnmpConnector(KindCheck supportedClass, provider::SnmpProvider& snmpProvider)
        : snmpProvider_(snmpProvider), supportedClass_(supportedClass) {}

    template <class Kind>
    static bool isKind(const api::common::Param& param) {
        return dynamic_cast<const Kind*>(&param) != nullptr;
    }

    // One attempt with one SNMP version: the values read, with the configuration and the report
    // errors; nothing when it read nothing and saw no report errors.
    std::optional<api::client::ConnectorResult> getResult(
        const std::optional<std::string>& address,
        const std::vector<api::common::Param::Ptr>& params,
        const api::common::SnmpVersion::Ptr& snmpVersion, std::int64_t snmpTimeout,
        std::int32_t snmpRetries, const std::shared_ptr<const platform::lang::Map>& config);

    // The values of one attempt, Param to ParamValue. May throw NoResponseException when
    // `ignoreNonresponding` is set, and lang::IOException for a failing engine.
    virtual std::shared_ptr<const platform::lang::Map> retrieveParams(
        const std::vector<api::common::Param::Ptr>& params, const platform::lang::Map& config,
        platform::snmp::Snmp& snmp, const platform::snmp::Target& target,
        bool ignoreNonresponding) = 0;

    // The failure for a device that did not answer: "No response from address: 10.0.0.5/161".
    [[noreturn]] static void throwNoResponse(const platform::snmp::Target& target);

  private:
    // OID to variable for every OID reported with at least two different values.
    static std::shared_ptr<const platform::lang::Map> reportsAsMap(
        const std::vector<std::shared_ptr<const platform::snmp::smi::VariableBinding>>& bindings);

    provider::SnmpProvider& snmpProvider_;
    const KindCheck supportedClass_;
};

}  // namespace tavrel::snmp::connector

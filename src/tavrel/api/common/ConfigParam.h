// The named per-device settings that travel with every request. A setting is looked up by
// ConfigParam equality (its name), never by identity: configurations read from a stream hold
// fresh ConfigParam objects that must find the entries stored under the constants.
//
// Value types of the constants (read them with the matching ParamValue read):
//   SNMP_VERSION: SnmpVersion                     -> getValueAs<SnmpVersion>()
//   IP_ADDRESS, HOSTNAME, SNMP_COMMUNITY, SNMP_CONTEXT, SNMP_CONTEXT_ENGINE_ID,
//   SNMP_SECURITY_NAME, SNMP_AUTH_PASSWORD, SNMP_PRIV_PASSWORD: text -> getString(default)
//   TIPSI_TIMEOUT, SNMP_TIMEOUT: 64-bit, ms       -> getLong(default)
//   SNMP_RETRIES, SNMP_SECURITY_LEVEL: 32-bit     -> getInt(default)
//   SNMP_AUTH_ALGORITHM, SNMP_PRIV_ALGORITHM: OID -> getValueAs<platform::snmp::smi::OID>()
//   SNMP_ERROR: any value (a map OID to variable) -> getValue()
//   IGNORE_NONRESPONDING: boolean                 -> getBoolean(default)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lang/Boxed.h"
#include "tavrel/api/common/Param.h"

namespace tavrel::api::common {

class ConfigParam final : public Param {
  public:
    using Ptr = std::shared_ptr<const ConfigParam>;
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.common.ConfigParam";
    static constexpr std::int64_t SERIAL_VERSION_UID = 2;

    // Any name is accepted; one that is none of the constants' simply matches nothing.
    explicit ConfigParam(std::string parameter);
    // The name may be absent only in a parameter read from a stream.
    explicit ConfigParam(std::shared_ptr<const platform::lang::String> parameter);

    // The constants, in declaration order; each made once, on first use, thread-safely.
    static const Ptr& SNMP_VERSION();
    static const Ptr& IP_ADDRESS();
    static const Ptr& HOSTNAME();
    static const Ptr& TIPSI_TIMEOUT();
    static const Ptr& SNMP_TIMEOUT();
    static const Ptr& SNMP_RETRIES();
    static const Ptr& SNMP_COMMUNITY();
    static const Ptr& SNMP_CONTEXT();
    static const Ptr& SNMP_CONTEXT_ENGINE_ID();
    static const Ptr& SNMP_SECURITY_NAME();
    static const Ptr& SNMP_SECURITY_LEVEL();
    static const Ptr& SNMP_AUTH_ALGORITHM();
    static const Ptr& SNMP_PRIV_ALGORITHM();
    static const Ptr& SNMP_AUTH_PASSWORD();
    static const Ptr& SNMP_PRIV_PASSWORD();
    static const Ptr& SNMP_ERROR();
    static const Ptr& IGNORE_NONRESPONDING();
    // All 17 constants in declaration order.
    static const std::vector<Ptr>& values();

    // The name as text; nullptr when absent.
    std::shared_ptr<const platform::lang::String> getName() const;

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }
    // "ConfigParam." + name ("null" when absent).
    std::string toString() const override;
};

}  // namespace tavrel::api::common

// The SNMP GET parameter kind: one variable, named by its OID. Its result values travel as
// the variable's BER bytes (SnmpGetParamValue::SerializedFormV1), because variables have no
// stream form that the server accepts inside results.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lang/Boxed.h"
#include "platform/snmp/smi/OID.h"
#include "platform/snmp/smi/Variable.h"
#include "tavrel/api/common/Param.h"
#include "tavrel/api/common/ParamValue.h"
#include "tavrel/api/common/ResponseStatus.h"

namespace tavrel::api::common::snmp {

class SnmpGetParam final : public Param {
  public:
    using Ptr = std::shared_ptr<const SnmpGetParam>;
    using OIDRef = platform::snmp::smi::OIDRef;
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.common.snmp.SnmpGetParam";
    static constexpr std::int64_t SERIAL_VERSION_UID = 1;

    class SnmpGetParamValue;

    // Keeps the OID as given.
    explicit SnmpGetParam(OIDRef parameter) : Param(std::move(parameter)) {}
    // A new OID: oid's sub-identifiers followed by suffix.
    SnmpGetParam(const OIDRef& oid, std::initializer_list<std::uint32_t> suffix);
    SnmpGetParam(const OIDRef& oid, std::span<const std::uint32_t> suffix);
    // The OID parsed as OidUtil::oid(text) does.
    explicit SnmpGetParam(std::string_view parameter);

    // The OID; nullptr when absent.
    OIDRef getOid() const;

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }
    // "SnmpGetParam.1.3.6.1.2.1.1.5.0" ("SnmpGetParam.null" without an OID).
    std::string toString() const override;

  protected:
    // An SnmpGetParamValue; a result that is no SNMP variable throws ClassCastException.
    ParamValue::Ptr getParamValue(platform::lang::Ref result,
                                  ResponseStatus::Ptr responseStatus) const override;
};

// A GET result: one variable, may be absent. Written as its SerializedFormV1.
class SnmpGetParam::SnmpGetParamValue final : public ParamValue {
  public:
    using Ptr = std::shared_ptr<const SnmpGetParamValue>;
    using VariableRef = platform::snmp::smi::VariableRef;

    class SerializedFormV1;

    SnmpGetParamValue(VariableRef variable, ResponseStatus::Ptr responseStatus)
        : ParamValue(std::move(variable), std::move(responseStatus)) {}

    // The variable; nullptr when absent.
    VariableRef getVariable() const;

    // The form holding the variable's BER bytes; SerializationException when encoding fails.
    platform::lang::Ref writeReplace(platform::lang::Ref self) const override;

    std::string_view javaClassName() const noexcept override {
        return "com.corvanta.tavrel.api.common.snmp.SnmpGetParam$SnmpGetParamValue";
    }
};

// How a GET result travels: the status and the variable's BER bytes (absent for no variable).
class SnmpGetParam::SnmpGetParamValue::SerializedFormV1 final : public platform::lang::Object {
  public:
    using Bytes = std::shared_ptr<const platform::lang::ByteArray>;
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.common.snmp.SnmpGetParam$SnmpGetParamValue$SerializedFormV1";
    static constexpr std::int64_t SERIAL_VERSION_UID = 1;

    SerializedFormV1(ResponseStatus::Ptr status, Bytes value)
        : status_(std::move(status)), value_(std::move(value)) {}

    const ResponseStatus::Ptr& getStatus() const noexcept { return status_; }
    const Bytes& getValue() const noexcept { return value_; }

    // The value this form stands for, its variable decoded from the bytes; throws
    // SerializationException (cause: the BER failure) for bytes that are no variable.
    SnmpGetParamValue::Ptr readResolve() const;

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }

  private:
    ResponseStatus::Ptr status_;
    Bytes value_;
};

}  // namespace tavrel::api::common::snmp

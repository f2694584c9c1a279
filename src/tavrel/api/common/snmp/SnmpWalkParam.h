// The SNMP WALK parameter kind: every variable of a subtree, as a map from OID to variable.
// Its result values travel as maps of BER bytes (SnmpWalkParamValue::SerializedFormV1).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/lang/Collections.h"
#include "platform/snmp/smi/OID.h"
#include "tavrel/api/common/Param.h"
#include "tavrel/api/common/ParamValue.h"
#include "tavrel/api/common/ResponseStatus.h"

namespace tavrel::api::common::snmp {

class SnmpWalkParam final : public Param {
  public:
    using Ptr = std::shared_ptr<const SnmpWalkParam>;
    using OIDRef = platform::snmp::smi::OIDRef;
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.common.snmp.SnmpWalkParam";
    static constexpr std::int64_t SERIAL_VERSION_UID = 1;

    class SnmpWalkParamValue;

    // The subtree's OID, kept as given.
    explicit SnmpWalkParam(OIDRef parameter) : Param(std::move(parameter)) {}
    // The OID parsed as OidUtil::oid(text) does.
    explicit SnmpWalkParam(std::string_view parameter);

    // The OID; nullptr when absent.
    OIDRef getOid() const;

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }
    // "SnmpWalkParam.1.3.6.1.2.1.43" ("SnmpWalkParam.null" without an OID).
    std::string toString() const override;

  protected:
    // An SnmpWalkParamValue; a result that is no map throws ClassCastException.
    ParamValue::Ptr getParamValue(platform::lang::Ref result,
                                  ResponseStatus::Ptr responseStatus) const override;
};

// A WALK result: a map from OID to variable, may be absent. Made only through SnmpWalkParam
// and the serial form; written as its SerializedFormV1.
class SnmpWalkParam::SnmpWalkParamValue final : public ParamValue {
  public:
    using Ptr = std::shared_ptr<const SnmpWalkParamValue>;
    using MapPtr = std::shared_ptr<const platform::lang::Map>;

    class SerializedFormV1;

    // OID to variable; nullptr when absent.
    MapPtr getMap() const;

    // The form holding each variable's BER bytes. Throws ClassCastException for an entry that
    // is not OID to variable, SerializationException when encoding fails.
    platform::lang::Ref writeReplace(platform::lang::Ref self) const override;

    std::string_view javaClassName() const noexcept override {
        return "com.corvanta.tavrel.api.common.snmp.SnmpWalkParam$SnmpWalkParamValue";
    }

  private:
    friend class SnmpWalkParam;
    SnmpWalkParamValue(MapPtr map, ResponseStatus::Ptr responseStatus)
        : ParamValue(std::move(map), std::move(responseStatus)) {}
};

// How a WALK result travels: the status and a map from OID to BER bytes (absent for no map).
class SnmpWalkParam::SnmpWalkParamValue::SerializedFormV1 final : public platform::lang::Object {
  public:
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.common.snmp.SnmpWalkParam$SnmpWalkParamValue$SerializedFormV1";
    static constexpr std::int64_t SERIAL_VERSION_UID = 1;

    SerializedFormV1(ResponseStatus::Ptr status, MapPtr value)
        : status_(std::move(status)), value_(std::move(value)) {}

    const ResponseStatus::Ptr& getStatus() const noexcept { return status_; }
    // OID to byte array.
    const MapPtr& getValue() const noexcept { return value_; }

    // The value this form stands for, every variable decoded from its bytes. Throws
    // ClassCastException for an entry that is not OID to bytes and SerializationException
    // (cause: the BER failure) for bytes that are no variable.
    SnmpWalkParamValue::Ptr readResolve() const;
    // The value readResolve makes, from variables a reader has already decoded from a form's
    // bytes (status and map as that form holds them).
    static SnmpWalkParamValue::Ptr resolved(ResponseStatus::Ptr status, MapPtr variables);

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }

  private:
    ResponseStatus::Ptr status_;
    MapPtr value_;
};

}  // namespace tavrel::api::common::snmp

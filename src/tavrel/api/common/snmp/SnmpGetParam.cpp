#include "tavrel/api/common/snmp/SnmpGetParam.h"

#include "platform/lang/Cast.h"
#include "platform/lang/Exceptions.h"
#include "tavrel/api/common/exception/SerializationException.h"
#include "tavrel/api/common/util/OidUtil.h"

namespace tavrel::api::common::snmp {

namespace lang = platform::lang;
namespace smi = platform::snmp::smi;
using exception::SerializationException;
using util::OidUtil;

SnmpGetParam::SnmpGetParam(const OIDRef& oid, std::initializer_list<std::uint32_t> suffix)
    : Param(OidUtil::oid(oid, suffix)) {}

SnmpGetParam::SnmpGetParam(const OIDRef& oid, std::span<const std::uint32_t> suffix)
    : Param(OidUtil::oid(oid, suffix)) {}

SnmpGetParam::SnmpGetParam(std::string_view parameter) : Param(OidUtil::oid(parameter)) {}

SnmpGetParam::OIDRef SnmpGetParam::getOid() const {
    // Every constructor stores an OID.
    return std::static_pointer_cast<const smi::OID>(getParameter());
}

std::string SnmpGetParam::toString() const {
    return "SnmpGetParam." + lang::toString(getParameter());
}

ParamValue::Ptr SnmpGetParam::getParamValue(lang::Ref result,
                                            ResponseStatus::Ptr responseStatus) const {
    return std::make_shared<const SnmpGetParamValue>(
        lang::cast<smi::Variable>(result, "org.snmp4j.smi.Variable"), std::move(responseStatus));
}

using GetValue = SnmpGetParam::SnmpGetParamValue;

GetValue::VariableRef GetValue::getVariable() const {
    // The only constructor takes a variable.
    return std::static_pointer_cast<const smi::Variable>(getValue());
}

lang::Ref GetValue::writeReplace(lang::Ref) const {
    SerializedFormV1::Bytes bytes;
    if (auto variable = getVariable()) {
        try {
            bytes = lang::ByteArray::of(variable->encodeBER());
        } catch (const lang::IOException&) {
            throw SerializationException(std::current_exception());
        }
    }
    return std::make_shared<const SerializedFormV1>(getStatus(), std::move(bytes));
}

GetValue::Ptr GetValue::SerializedFormV1::readResolve() const {
    smi::VariableRef variable;
    if (value_) {
        try {
            variable = smi::Variable::decodeBER(value_->bytes());
        } catch (const lang::IOException&) {
            throw SerializationException(std::current_exception());
        }
    }
    return std::make_shared<const SnmpGetParamValue>(std::move(variable), status_);
}

}  // namespace tavrel::api::common::snmp

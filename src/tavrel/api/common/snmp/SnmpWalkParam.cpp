#include "tavrel/api/common/snmp/SnmpWalkParam.h"

#include "platform/lang/Boxed.h"
#include "platform/lang/Cast.h"
#include "platform/lang/Exceptions.h"
#include "platform/snmp/smi/Variable.h"
#include "tavrel/api/common/exception/SerializationException.h"
#include "tavrel/api/common/util/OidUtil.h"

namespace tavrel::api::common::snmp {

namespace lang = platform::lang;
namespace smi = platform::snmp::smi;
using exception::SerializationException;

SnmpWalkParam::SnmpWalkParam(std::string_view parameter) : Param(util::OidUtil::oid(parameter)) {}

SnmpWalkParam::OIDRef SnmpWalkParam::getOid() const {
    // Every constructor stores an OID.
    return std::static_pointer_cast<const smi::OID>(getParameter());
}

std::string SnmpWalkParam::toString() const {
    return "SnmpWalkParam." + lang::toString(getParameter());
}

ParamValue::Ptr SnmpWalkParam::getParamValue(lang::Ref result,
                                             ResponseStatus::Ptr responseStatus) const {
    return SnmpWalkParamValue::Ptr(new SnmpWalkParamValue(
        lang::cast<lang::Map>(result, "java.util.Map"), std::move(responseStatus)));
}

using WalkValue = SnmpWalkParam::SnmpWalkParamValue;

WalkValue::MapPtr WalkValue::getMap() const {
    // The only constructor takes a map.
    return std::static_pointer_cast<const lang::Map>(getValue());
}

lang::Ref WalkValue::writeReplace(lang::Ref) const {
    MapPtr encoded;
    if (auto map = getMap()) {
        lang::Map::Builder bytes;
        bytes.reserve(map->size());
        for (const auto& [oid, variable] : *map) {
            lang::cast<smi::OID>(oid, "org.snmp4j.smi.OID");
            auto v = lang::cast<smi::Variable>(variable, "org.snmp4j.smi.Variable");
            try {
                bytes.put(oid, lang::ByteArray::of(v->encodeBER()));
            } catch (const lang::IOException&) {
                throw SerializationException(std::current_exception());
            }
        }
        encoded = bytes.build();
    }
    return std::make_shared<const SerializedFormV1>(getStatus(), std::move(encoded));
}

WalkValue::Ptr WalkValue::SerializedFormV1::readResolve() const {
    MapPtr map;
    if (value_) {
        lang::Map::Builder variables;
        variables.reserve(value_->size());
        for (const auto& [oid, bytes] : *value_) {
            lang::cast<smi::OID>(oid, "org.snmp4j.smi.OID");
            auto b = lang::cast<lang::ByteArray>(bytes, "[B");
            try {
                variables.put(oid, smi::Variable::decodeBER(b->bytes()));
            } catch (const lang::IOException&) {
                throw SerializationException(std::current_exception());
            }
        }
        map = variables.build();
    }
    return Ptr(new SnmpWalkParamValue(std::move(map), status_));
}

WalkValue::Ptr WalkValue::SerializedFormV1::resolved(ResponseStatus::Ptr status, MapPtr variables) {
    return Ptr(new SnmpWalkParamValue(std::move(variables), std::move(status)));
}

}  // namespace tavrel::api::common::snmp

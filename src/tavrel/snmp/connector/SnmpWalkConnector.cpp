#include "tavrel/snmp/connector/SnmpWalkConnector.h"

#include <exception>

#include "platform/lang/Boxed.h"
#include "platform/lang/Cast.h"
#include "platform/lang/Exceptions.h"
#include "platform/snmp/DefaultPDUFactory.h"
#include "platform/snmp/PDU.h"
#include "platform/snmp/TreeUtils.h"
#include "platform/snmp/smi/OctetString.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/snmp/SnmpWalkParam.h"
#include "tavrel/snmp/provider/SnmpProviderImpl.h"

namespace tavrel::snmp::connector {

namespace lang = platform::lang;
namespace engine = platform::snmp;
namespace smi = platform::snmp::smi;
using api::common::ConfigParam;
using api::common::Param;
using api::common::snmp::SnmpWalkParam;

SnmpWalkConnector::SnmpWalkConnector() : SnmpWalkConnector(provider::SnmpProviderImpl::get()) {}

SnmpWalkConnector::SnmpWalkConnector(provider::SnmpProvider& snmpProvider)
    : AbstractSnmpConnector(&isKind<SnmpWalkParam>, snmpProvider) {}

std::shared_ptr<const lang::Map> SnmpWalkConnector::retrieveParams(
    const std::vector<Param::Ptr>& params, const lang::Map& config, engine::Snmp& snmp,
    const engine::Target& target, bool ignoreNonresponding) {
    engine::TreeUtils walker(snmp, getPDUFactory(config));
    walker.setMaxRepetitions(MAX_REPETITIONS);
    // Devices that repeat identifiers are still read; the walker ends a walk that stops
    // advancing.
    walker.setIgnoreLexicographicOrder(true);
    lang::Map::Builder values;
    for (const Param::Ptr& param : params) {
        const auto root =
            lang::cast<SnmpWalkParam>(param, SnmpWalkParam::JAVA_CLASS_NAME)->getOid();
        if (!root) throw lang::NullPointerException("SNMP WALK parameter without OID");
        const auto map =
            getOidVariableMap(target, walker.getSubtree(target, *root), ignoreNonresponding);
        if (!map) return lang::Map::empty();
        if ((*map)->isEmpty()) continue;
        values.put(param, param->getValidValue(*map));
    }
    return values.build();
}

std::shared_ptr<engine::PDUFactory> SnmpWalkConnector::getPDUFactory(const lang::Map& config) {
    const auto text = [&](const ConfigParam::Ptr& param) {
        const auto value = param->get(config)->getValueAs<lang::String>();
        return *smi::OctetString::fromString(value ? value->value() : std::string());
    };
    return std::make_shared<engine::DefaultPDUFactory>(engine::PDU::GETNEXT,
                                                       text(ConfigParam::SNMP_CONTEXT_ENGINE_ID()),
                                                       text(ConfigParam::SNMP_CONTEXT()));
}

std::optional<std::shared_ptr<const lang::Map>> SnmpWalkConnector::getOidVariableMap(
    const engine::Target& target, const std::vector<engine::TreeEvent>& l,
    bool ignoreNonresponding) {
    lang::Map::Builder map;
    for (const engine::TreeEvent& event : l) {
        // The walker reports a failing engine as an event; it is the connector's failure.
        if (event.getStatus() == engine::TreeEvent::STATUS_IO_ERROR ||
            event.getStatus() == engine::TreeEvent::STATUS_EXCEPTION) {
            if (event.getException()) std::rethrow_exception(event.getException());
            throw lang::IOException(event.getErrorMessage());
        }
        if (!event.getPeerAddress() && ignoreNonresponding) throwNoResponse(target);
        if (event.getStatus() != engine::TreeEvent::STATUS_OK &&
            event.getStatus() != engine::PDU::NO_SUCH_NAME) {
            return std::nullopt;
        }
        if (event.getPeerAddress() != target.getAddress()) return std::nullopt;
        for (const smi::VariableBinding& vb : event.getVariableBindings())
            map.put(std::make_shared<const smi::OID>(vb.oid()), vb.variable());
    }
    return map.build();
}

}  // namespace tavrel::snmp::connector

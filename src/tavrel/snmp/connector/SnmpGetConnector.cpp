#include "tavrel/snmp/connector/SnmpGetConnector.h"

#include "platform/lang/Boxed.h"
#include "platform/lang/Cast.h"
#include "platform/lang/Exceptions.h"
#include "platform/snmp/ScopedPDU.h"
#include "platform/snmp/SnmpConstants.h"
#include "platform/snmp/smi/OctetString.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/snmp/SnmpGetParam.h"
#include "tavrel/snmp/provider/SnmpProviderImpl.h"

namespace tavrel::snmp::connector {

namespace lang = platform::lang;
namespace engine = platform::snmp;
namespace smi = platform::snmp::smi;
using api::common::ConfigParam;
using api::common::Param;
using api::common::snmp::SnmpGetParam;

namespace {

std::optional<std::string> textOf(const ConfigParam::Ptr& param, const lang::Map& config) {
    if (auto text = param->get(config)->getValueAs<lang::String>()) return text->value();
    return std::nullopt;
}

}  // namespace

SnmpGetConnector::SnmpGetConnector() : SnmpGetConnector(provider::SnmpProviderImpl::get()) {}

SnmpGetConnector::SnmpGetConnector(provider::SnmpProvider& snmpProvider)
    : AbstractSnmpConnector(&isKind<SnmpGetParam>, snmpProvider) {}

std::shared_ptr<const lang::Map> SnmpGetConnector::retrieveParams(
    const std::vector<Param::Ptr>& params, const lang::Map& config, engine::Snmp& snmp,
    const engine::Target& target, bool ignoreNonresponding) {
    lang::Map::Builder values;
    for (const auto& pdu : getPdus(params, target.getVersion(), config)) {
        const engine::ResponseEvent event = snmp.send(*pdu, target);
        const std::optional<engine::UdpAddress>& peer = event.getPeerAddress();
        if (!peer) {
            if (ignoreNonresponding) throwNoResponse(target);
            continue;
        }
        if (!event.getResponse()) continue;
        if (*peer != target.getAddress()) continue;
        values.putAll(*getResult(*event.getResponse()));
    }
    return values.build();
}

std::vector<std::unique_ptr<engine::PDU>> SnmpGetConnector::getPdus(
    const std::vector<Param::Ptr>& params, int snmpVersion, const lang::Map& config) {
    const std::unique_ptr<engine::PDU> base =
        getBasePDU(snmpVersion, textOf(ConfigParam::SNMP_CONTEXT(), config),
                   textOf(ConfigParam::SNMP_CONTEXT_ENGINE_ID(), config));
    return getSinglePdus(params, *base);
}

std::unique_ptr<engine::PDU> SnmpGetConnector::getBasePDU(
    int snmpVersion, const std::optional<std::string>& context,
    const std::optional<std::string>& contextEngineID) {
    std::unique_ptr<engine::PDU> pdu;
    if (snmpVersion == engine::SnmpConstants::VERSION_3) {
        auto scoped = std::make_unique<engine::ScopedPDU>();
        // The texts' own bytes: the server sends both as plain text, never as hexadecimal.
        scoped->setContextName(*smi::OctetString::fromString(context.value_or("")));
        scoped->setContextEngineID(*smi::OctetString::fromString(contextEngineID.value_or("")));
        pdu = std::move(scoped);
    } else {
        pdu = std::make_unique<engine::PDU>();
    }
    pdu->setType(engine::PDU::GET);
    return pdu;
}

std::vector<std::unique_ptr<engine::PDU>> SnmpGetConnector::getSinglePdus(
    const std::vector<Param::Ptr>& params, const engine::PDU& basePDU) {
    // One OID per request, whatever the version: a device that refuses one OID then still
    // answers the others.
    std::vector<std::unique_ptr<engine::PDU>> pdus;
    pdus.reserve(params.size());
    for (const Param::Ptr& param : params) {
        const auto oid = lang::cast<SnmpGetParam>(param, SnmpGetParam::JAVA_CLASS_NAME)->getOid();
        if (!oid) throw lang::NullPointerException("SNMP GET parameter without OID");
        std::unique_ptr<engine::PDU> pdu = basePDU.clone();
        pdu->clear();
        pdu->addOID(*oid);
        pdu->setType(engine::PDU::GET);
        pdus.push_back(std::move(pdu));
    }
    return pdus;
}

std::shared_ptr<const lang::Map> SnmpGetConnector::getResult(const engine::PDU& response) {
    // Neither the PDU type nor the error status counts: a v1 noSuchName answer carries the
    // requested binding back with its NULL value, which is kept as the answer.
    lang::Map::Builder values;
    for (const smi::VariableBinding& vb : response.getVariableBindings()) {
        if (vb.variable()->isException()) continue;
        const auto key =
            std::make_shared<const SnmpGetParam>(std::make_shared<const smi::OID>(vb.oid()));
        values.put(key, key->getValidValue(vb.variable()));
    }
    return values.build();
}

}  // namespace tavrel::snmp::connector

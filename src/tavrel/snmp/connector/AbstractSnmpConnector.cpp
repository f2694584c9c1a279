#include "tavrel/snmp/connector/AbstractSnmpConnector.h"

#include <algorithm>
#include <exception>
#include <map>
#include <mutex>
#include <typeindex>
#include <utility>

#include "platform/lang/Boxed.h"
#include "platform/lang/Exceptions.h"
#include "platform/logging/Logger.h"
#include "platform/selector/ChannelExceptions.h"
#include "platform/snmp/smi/Counter32.h"
#include "platform/snmp/smi/Counter64.h"
#include "platform/snmp/smi/Gauge32.h"
#include "platform/snmp/smi/Integer32.h"
#include "platform/snmp/smi/Null.h"
#include "platform/snmp/smi/OID.h"
#include "platform/snmp/smi/OctetString.h"
#include "platform/snmp/smi/Opaque.h"
#include "platform/snmp/smi/TimeTicks.h"
#include "platform/snmp/smi/UnsignedInteger32.h"
#include "tavrel/api/client/HostnameResolver.h"
#include "tavrel/api/client/NoResponseException.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/discovery/NameResolver.h"
#include "tavrel/api/common/exception/SnmpException.h"

namespace tavrel::snmp::connector {

namespace lang = platform::lang;
namespace engine = platform::snmp;
namespace smi = platform::snmp::smi;
using api::client::ConnectorResult;
using api::client::NoResponseException;
using api::common::ConfigParam;
using api::common::Param;
using api::common::SnmpVersion;
using api::common::exception::SnmpException;
using BindingRef = std::shared_ptr<const smi::VariableBinding>;

namespace {

platform::logging::Logger& logger() {
    static platform::logging::Logger& instance =
        platform::logging::Logger::getLogger(AbstractSnmpConnector::LOGGER_NAME);
    return instance;
}

// Collects the distinct bindings of every REPORT the device sends during one attempt. Runs on
// the engine's receive thread while the attempt's thread waits for its answers.
class ReportCollector final : public listener::ReportListener {
  public:
    void onReportPDU(const engine::UdpAddress&, const engine::PDU& pdu) override {
        std::lock_guard lock(mutex_);
        if (taken_) return;  // a REPORT still in delivery when the attempt ended
        for (const smi::VariableBinding& vb : pdu.getVariableBindings()) {
            if (reports_.size() >= AbstractSnmpConnector::MAX_REPORT_BINDINGS) return;
            reports_.add(std::make_shared<const smi::VariableBinding>(vb));
        }
    }

    // What the attempt collected; later REPORTs are not kept.
    std::vector<BindingRef> take() {
        std::shared_ptr<const lang::Set> collected;
        {
            std::lock_guard lock(mutex_);
            taken_ = true;
            collected = reports_.build();
        }
        std::vector<BindingRef> bindings;
        bindings.reserve(collected->size());
        for (const lang::Ref& binding : *collected)
            bindings.push_back(std::static_pointer_cast<const smi::VariableBinding>(binding));
        return bindings;
    }

  private:
    std::mutex mutex_;            // taken alone
    lang::Set::Builder reports_;  // equal when OID and value are
    bool taken_ = false;
};

// Cancels the attempt's registration on every way out of it.
class CancelOnExit {
  public:
    explicit CancelOnExit(listener::Registration& registration) : registration_(registration) {}
    ~CancelOnExit() { registration_.cancel(); }
    CancelOnExit(const CancelOnExit&) = delete;
    CancelOnExit& operator=(const CancelOnExit&) = delete;

  private:
    listener::Registration& registration_;
};

// The SNMP value classes that the object stream can write; a configuration value holding any
// other one would make the whole task response unwritable.
bool hasStreamForm(const smi::Variable& variable) {
    static const std::type_index written[] = {
        typeid(smi::OID),       typeid(smi::Integer32),   typeid(smi::UnsignedInteger32),
        typeid(smi::Counter32), typeid(smi::Gauge32),     typeid(smi::TimeTicks),
        typeid(smi::Counter64), typeid(smi::OctetString), typeid(smi::Opaque),
        typeid(smi::Null)};
    const std::type_index type = typeid(variable);
    for (const std::type_index& t : written)
        if (t == type) return true;
    return false;
}

}  // namespace

std::vector<Param::Ptr> AbstractSnmpConnector::getSupported(const std::vector<Param::Ptr>& params) {
    lang::Set::Builder distinct;
    std::vector<Param::Ptr> supported;
    for (const Param::Ptr& param : params) {
        if (!param || !supportedClass_(*param)) continue;
        const std::size_t before = distinct.size();
        distinct.add(param);
        if (distinct.size() > before) supported.push_back(param);
    }
    return supported;
}

std::optional<ConnectorResult> AbstractSnmpConnector::retrieveParameters(
    const std::vector<Param::Ptr>& params, const std::shared_ptr<const lang::Map>& configParams) {
    const std::shared_ptr<const lang::Map> config =
        configParams ? configParams : lang::Map::empty();
    const SnmpVersion::Ptr version =
        ConfigParam::SNMP_VERSION()->get(*config)->getValueAs<SnmpVersion>();
    const std::int64_t timeout =
        ConfigParam::SNMP_TIMEOUT()->get(*config)->getLong(provider::SnmpProvider::DEFAULT_TIMEOUT);
    const std::int32_t retries =
        ConfigParam::SNMP_RETRIES()->get(*config)->getInt(provider::SnmpProvider::DEFAULT_RETRIES);
    const std::optional<std::string> address =
        api::client::HostnameResolver::getFromConfig(*config);

    std::exception_ptr pending;
    for (const SnmpVersion::Ptr& attempt : SnmpVersion::proposeVersion(version)) {
        try {
            if (auto result = getResult(address, params, attempt, timeout, retries, config))
                return result;
            pending = nullptr;
        } catch (const NoResponseException&) {
            pending = std::current_exception();
        }
    }
    if (pending) std::rethrow_exception(pending);
    return ConnectorResult(lang::Map::empty(), lang::Map::empty());
}

void AbstractSnmpConnector::shutdown() {
    snmpProvider_.shutdown();
}

provider::SnmpProvider::InetAddress AbstractSnmpConnector::resolveAddress(
    const std::optional<std::string>& address) {
    if (!address || address->empty()) return {127, 0, 0, 1};
    const platform::selector::IpAddress ip =
        api::common::discovery::NameResolver::system()->resolve(*address);
    if (ip.family() != platform::selector::IpAddress::Family::V4) {
        throw platform::selector::UnknownHostException(*address + ": no IPv4 address");
    }
    provider::SnmpProvider::InetAddress bytes;
    std::copy(ip.bytes(), ip.bytes() + bytes.size(), bytes.begin());
    return bytes;
}

void AbstractSnmpConnector::throwNoResponse(const engine::Target& target) {
    throw NoResponseException("No response from address: " + target.getAddress().toString());
}

std::optional<ConnectorResult> AbstractSnmpConnector::getResult(
    const std::optional<std::string>& address, const std::vector<Param::Ptr>& params,
    const SnmpVersion::Ptr& snmpVersion, std::int64_t snmpTimeout, std::int32_t snmpRetries,
    const std::shared_ptr<const lang::Map>& config) {
    try {
        const provider::SnmpProvider::InetAddress ip = resolveAddress(address);
        const auto reports = std::make_shared<ReportCollector>();
        std::shared_ptr<const lang::Map> values;
        {
            const std::unique_ptr<listener::Registration> registration =
                snmpProvider_.registerListener(ip, reports);
            const CancelOnExit cancel(*registration);
            const bool ignoreNonresponding =
                ConfigParam::IGNORE_NONRESPONDING()->get(*config)->getBoolean(false);
            engine::Snmp& snmp = snmpProvider_.getSnmp();
            const std::unique_ptr<engine::Target> target = snmpProvider_.createTarget(
                snmp, ip, snmpVersion, snmpTimeout, snmpRetries, *config);
            values = retrieveParams(params, *config, snmp, *target, ignoreNonresponding);
        }
        const std::shared_ptr<const lang::Map> errors = reportsAsMap(reports->take());
        if (values->isEmpty()) {
            if (errors->isEmpty()) return std::nullopt;
            return ConnectorResult(
                lang::Map::empty(),
                lang::Map::of({{ConfigParam::SNMP_ERROR(),
                                ConfigParam::SNMP_ERROR()->getValidValue(errors)}}));
        }
        lang::Map::Builder resultConfig(*config);
        resultConfig.put(ConfigParam::SNMP_VERSION(),
                         ConfigParam::SNMP_VERSION()->getValidValue(snmpVersion));
        if (!errors->isEmpty())
            resultConfig.put(ConfigParam::SNMP_ERROR(),
                             ConfigParam::SNMP_ERROR()->getValidValue(errors));
        return ConnectorResult(values, resultConfig.build());
    } catch (const lang::IOException&) {
        throw SnmpException(std::current_exception());
    }
}

std::shared_ptr<const lang::Map> AbstractSnmpConnector::reportsAsMap(
    const std::vector<BindingRef>& bindings) {
    struct Group {
        smi::VariableRef first;
        std::size_t count = 0;
    };
    std::map<smi::OID, Group> groups;
    for (const BindingRef& binding : bindings) {
        Group& group = groups[binding->oid()];
        if (group.count++ == 0) group.first = binding->variable();
    }
    lang::Map::Builder errors;
    for (const auto& entry : groups) {
        // Named references: clang 14 cannot capture structured bindings in a lambda.
        const smi::OID& oid = entry.first;
        const Group& group = entry.second;
        if (group.count < 2) continue;
        if (!hasStreamForm(*group.first)) {
            logger().fine([&] {
                return "Report " + oid.toString() + " left out: its " +
                       std::string(group.first->syntaxName()) +
                       " value cannot travel to the server";
            });
            continue;
        }
        errors.put(std::make_shared<const smi::OID>(oid), group.first);
    }
    return errors.build();
}

}  // namespace tavrel::snmp::connector
